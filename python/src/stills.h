// Pictures from the camera as arrays: one still, the live preview, and a compressed frame
// decoded.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "frame_reader.h"
#include "pictures.h"
#include "settings/viewer_settings.h"
#include "setup/camera.h"

namespace talcore_python {

class Camera;

// One still as a talcore.Picture; taken between two frames while a frames() iterator is open.
pybind11::object CaptureArray(Camera& camera, const std::string& format,
                              const pybind11::object& size);

// The preview as an iterator: starts the stream at the first frame asked for and stops it at
// the end, or when the iterator goes. One iterator at a time per camera, as the stream is one;
// threads that share it take their turns. Frames are waited for on a reader thread, and the
// caller in slices: Ctrl+C and close() end the wait at once, also on a camera that stopped
// sending; an interrupted frame is handed over by the next call.
class Frames {
 public:
  Frames(Camera& camera, const PixelFormat& format, std::optional<std::pair<int32_t, int32_t>> size,
         std::optional<int64_t> count);
  ~Frames();
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;
  pybind11::object Next();       // a talcore.Picture
  std::string Describe() const;  // its repr
  // Whether the stream runs, and starting it again in its mode, with the library's turn held.
  bool Streaming() const { return streaming_; }
  int32_t Resume(capture::Camera& library);

 private:
  void Start();
  void Stop();
  void End();  // no more frames: the stream stops and the camera may open another iterator

  Camera& camera_;
  const PixelFormat& format_;
  std::optional<std::pair<int32_t, int32_t>> size_;
  std::optional<int64_t> count_;
  int64_t taken_ = 0;
  int32_t width_ = 0, height_ = 0;
  capture::ViewerSettings settings_;  // the camera's, with the preview's mode
  bool iris_ = false;
  std::atomic<bool> streaming_{false};
  bool ended_ = false;
  std::mutex reading_;                   // held in Next(): threads sharing the iterator take turns
  Picture asked_{};                      // the picture the reader fills, until Next() hands it over
  std::unique_ptr<FrameReader> reader_;  // from the start of the stream to its end
};

Frames* MakeFrames(Camera& camera, const std::string& format, const pybind11::object& size,
                   const pybind11::object& count);

void DefineStills(pybind11::module_& module);

}  // namespace talcore_python
