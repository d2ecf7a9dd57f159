// The STREAM body: the iris camera's live preview with the library's eye marks, each frame a
// JPEG (TurboJPEG) in its own part of a multipart/x-mixed-replace body, until the time is up,
// the service stops, a capture takes the camera (the stream then ends with its closing
// boundary) or the client goes away. The stream holds the camera for its whole life; nothing
// is allocated per frame.
#pragma once

#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "device/camera_holder.h"
#include "http/server.h"
#include "stills/picture.h"

namespace sbi::device {

inline constexpr char kStreamBoundary[] = "talsbi-frame";
inline constexpr char kStreamContentType[] = "multipart/x-mixed-replace; boundary=talsbi-frame";
inline constexpr int kStreamJpegQuality = 80;

class PreviewStream : public http::BodySource {
 public:
  // `use` holds the camera, open; `end` says when to stop besides the time (a capture waiting,
  // the service stopping); `active` is cleared when the stream is over.
  PreviewStream(CameraHolder& holder, std::unique_lock<std::timed_mutex> use, int32_t eyes,
                std::chrono::milliseconds timeout, std::function<bool()> end,
                std::atomic<bool>& active);
  ~PreviewStream() override;

  // Whether the preview runs; the stream has nothing to send when not.
  bool Started() const { return started_; }
  long Read(char* buffer, size_t room) override;

 private:
  bool NextPart();  // the next frame's part in part_; false at the end
  // Lets the camera go, once: when the last part is taken, before the closing boundary leaves,
  // so that a client that starts another stream on seeing it finds the camera free.
  void Finish();

  CameraHolder& holder_;
  std::unique_lock<std::timed_mutex> use_;
  std::chrono::steady_clock::time_point deadline_;
  std::function<bool()> end_;
  std::atomic<bool>& active_;
  capture::Picture preview_;
  int32_t left_ = 0, width_ = 0;  // the columns of the eyes asked for
  tjhandle encoder_ = nullptr;
  std::vector<uint8_t> jpeg_;
  std::vector<uint8_t> part_;  // headers, the JPEG and its line end; sent from sent_ on
  size_t sent_ = 0;
  bool started_ = false;
  bool closed_ = false;  // the closing boundary is in part_
  bool finished_ = false;
};

}  // namespace sbi::device
