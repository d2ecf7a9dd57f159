// The iris preview step of the image pipeline.
#include "iris/iris_preview.h"

#include "iris/eye_finder.h"
#include "iris/eye_overlay.h"
#include "iris/illum_control.h"
#include "talcore.h"

namespace talcore {

bool IsIrisPreview(const DeviceState& state) {
  const StreamSetup& s = state.Stream;
  const bool analysedFormat =
      s.Format == OC_FORMAT_RGB24 || s.Format == OC_FORMAT_RGB565 || s.Format == OC_FORMAT_RGB8;
  return s.Channel == kIrisChannel && s.Mode == 1 && analysedFormat;
}

void AnalyseIrisPreview(DeviceState& state, const uint8_t* gray, uint8_t* output) {
  const StreamSetup& s = state.Stream;
  DualIrisRequest frame{};
  frame.Size = sizeof frame;
  // The request's picture is read-only here; the record type is shared with callers' stills.
  frame.Image = const_cast<uint8_t*>(gray);
  frame.Width = s.Width;
  frame.Height = s.Height;
  frame.IrisWidth = frame.Width / 2;
  frame.IrisHeight = frame.Height;
  FindEyes(state, frame);
  IllumControlUpdate(state, frame);
  if (state.Channels[kIrisChannel].Overlay == 1) {
    DrawEyeOverlay(output, frame.Width, frame.Height, frame.RightEye, s.Format, state.DistanceZone);
    DrawEyeOverlay(output, frame.Width, frame.Height, frame.LeftEye, s.Format, state.DistanceZone);
  }
}

}  // namespace talcore
