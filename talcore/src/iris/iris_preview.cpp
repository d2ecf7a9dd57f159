// The iris preview step of the image pipeline.
#include "iris/iris_preview.h"

#include "iris/eye_finder.h"
#include "iris/eye_overlay.h"
#include "iris/illum_control.h"
#include "talcore.h"

namespace talcore {

bool IsIrisPreview(const DeviceState& state) {
  const ChannelConfig& c = state.Channels[state.SelectedChannel];
  const bool analysedFormat =
      c.Format == OC_FORMAT_RGB24 || c.Format == OC_FORMAT_RGB565 || c.Format == OC_FORMAT_RGB8;
  return state.SelectedChannel == kIrisChannel && c.Capture == 1 && analysedFormat;
}

void AnalyseIrisPreview(DeviceState& state, const uint8_t* gray, uint8_t* output) {
  const ChannelConfig& c = state.Channels[kIrisChannel];
  DualIrisRequest frame{};
  frame.Size = sizeof frame;
  // The request's picture is read-only here; the record type is shared with callers' stills.
  frame.Image = const_cast<uint8_t*>(gray);
  frame.Width = c.WindowWidth;
  frame.Height = c.WindowHeight;
  frame.IrisWidth = frame.Width / 2;
  frame.IrisHeight = frame.Height;
  FindEyes(state, frame);
  IllumControlUpdate(state, frame);
  if (c.Overlay == 1) {
    DrawEyeOverlay(output, frame.Width, frame.Height, frame.RightEye, c.Format, state.DistanceZone);
    DrawEyeOverlay(output, frame.Width, frame.Height, frame.LeftEye, c.Format, state.DistanceZone);
  }
}

}  // namespace talcore
