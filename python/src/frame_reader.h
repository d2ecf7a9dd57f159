// The preview's frames waited for on a thread of their own, so that the Python thread that asked
// for one can be interrupted (Ctrl+C, close()) while the library waits for the camera, which on
// a camera that stopped sending is the library's whole bound of seconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "pictures.h"

namespace talcore_python {

class FrameReader {
 public:
  // `read(bits, capacity, facts)` takes one frame into `bits` and returns the library's status;
  // it runs on the reader's thread, which Python does not know: it must not touch Python.
  using Read = std::function<int32_t(uint8_t* bits, uint32_t capacity, PictureFacts& facts)>;
  explicit FrameReader(Read read);
  ~FrameReader();  // waits for a frame being read; call without the GIL
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Asks for a frame into the memory given, which must stay valid until it is answered.
  void Ask(uint8_t* bits, uint32_t capacity);
  bool Asked() const { return asked_; }
  // Waits at most `wait` for the answer (call without the GIL); true once it has come, with the
  // status and the facts of the frame, and the reader ready to be asked again.
  bool Answered(std::chrono::milliseconds wait, int32_t& status, PictureFacts& facts);

 private:
  void Run();

  Read read_;
  std::mutex lock_;  // never held during a read
  std::condition_variable changed_;
  bool asked_ = false;     // a frame is asked for and not yet taken by Answered()
  bool answered_ = false;  // the frame asked for is in
  bool quit_ = false;
  uint8_t* bits_ = nullptr;
  uint32_t capacity_ = 0;
  int32_t status_ = 0;
  PictureFacts facts_;
  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace talcore_python
