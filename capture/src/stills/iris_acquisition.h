// Automatic iris acquisition in one call, for a program without a timer loop of its own: the
// iris record's preview runs until the library signals the subject ready, then the dual strip
// is taken and the wanted eyes are cut out of it. An eye the library does not find is looked
// for again in the next capture, until every wanted eye is in, the time is up or the caller
// stops it; the tone sounds when every eye is in and the record asks for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "settings/viewer_settings.h"
#include "setup/camera.h"
#include "stills/iris_pictures.h"
#include "stills/picture.h"

namespace capture {

// One eye as a capture cut it out. The picture (kIrisWidth x kIrisHeight, 8-bit grey, rows
// bottom-up) is valid until the next capture; the result holds where the library found the
// eye and its quality figures.
struct CutEye {
  const EyeSide& side;
  const uint8_t* picture;
  const EyeResult& result;
  std::chrono::system_clock::time_point taken;  // when its strip was cut
  int32_t distance;  // the subject's distance in millimetres when the strip was asked for
};

// What the caller hears during an acquisition; every hook may be left empty.
struct AcquisitionHooks {
  // Asked before each preview frame and at the end; true ends the acquisition.
  std::function<bool()> stop;
  // After each preview frame: the subject's distance in millimetres, whether the library calls
  // the subject ready, and the time left.
  std::function<void(int32_t distance, bool ready, std::chrono::steady_clock::duration left)> frame;
  // Each wanted eye as it is cut; an answer other than 0 ends the acquisition with it.
  std::function<int32_t(const CutEye& eye)> eye;
};

enum class AcquisitionEnd {
  kComplete,   // every wanted eye was cut
  kTimedOut,   // the time was up first
  kStopped,    // the stop hook said so
  kNoPreview,  // a preview frame failed: status holds the library's answer
  kNoStill,    // the strip failed: status holds the library's answer
  kRefused,    // the eye hook refused an eye: status holds its answer
};

struct AcquisitionOutcome {
  AcquisitionEnd end;
  int32_t status;   // OC_SUCCESS unless the end says otherwise
  int32_t missing;  // EyeBits of the wanted eyes not cut
};

class IrisAcquisition {
 public:
  // The pictures of the iris record's preview and strip modes and a buffer for each eye;
  // Ready() is false when a mode has no size or the memory cannot be had.
  IrisAcquisition(Camera& camera, ViewerSettings& settings);
  bool Ready() const { return ready_; }

  // Runs the acquisition of the `wanted` eyes (EyeBits) for at most `timeout`, on a camera that
  // is open with the iris camera selected in `settings` and its record applied.
  AcquisitionOutcome Run(int32_t wanted, std::chrono::duration<double> timeout,
                         const AcquisitionHooks& hooks);

 private:
  Camera& camera_;
  ViewerSettings& settings_;
  Picture preview_;
  Picture strip_;
  std::vector<uint8_t> rightIris_;
  std::vector<uint8_t> leftIris_;
  bool ready_ = false;
};

}  // namespace capture
