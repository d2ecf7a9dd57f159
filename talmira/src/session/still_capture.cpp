// Still captures: switching the camera to a single still, taking it, saving it and giving the
// camera back to the loop with the stream stopped.
#include <cstdio>

#include "still_files.h"
#include "viewer_session.h"

namespace talmira {

int ViewerSession::CaptureStill() {
  if (!settings_.Active()) return 1;
  PrepareStill(camera_, settings_);
  dualCaptureDone_ = false;
  uint32_t bytes = 0;
  int32_t result = camera_.GetImage(still_.Bits(), still_.BitsSize(), &bytes);
  RefreshCameraValues(camera_, settings_);
  if (result == OC_SUCCESS) result = SaveStill();
  camera_.SetControl(OC_CONTROL_CAPTURE, 0);
  return result;
}

int ViewerSession::AutoAcquireCapture() {
  CameraSettings* record = settings_.Active();
  if (!record) return 1;
  PrepareStill(camera_, settings_);
  dualCaptureDone_ = false;
  uint32_t bytes = 0;
  int32_t result = camera_.GetImage(still_.Bits(), still_.BitsSize(), &bytes);
  RefreshCameraValues(camera_, settings_);
  if (result == OC_SUCCESS) result = SaveStill();
  camera_.SetControl(OC_CONTROL_CAPTURE, 0);
  if (record->AudioOutMode == 1) camera_.SetControl(OC_CONTROL_PLAY_AUDIO, 0);
  camera_.SetControl(OC_CONTROL_CAPTURE, 0);
  return result;
}

int ViewerSession::SaveStill() {
  const char* prefix = settings_.VideoSource == kIrisCamera ? "Iris" : "Face";
  const std::string name = UniqueStillName(prefix, FormatTimeStamp(std::time(nullptr)), ".bmp");
  const int32_t result = camera_.SaveBmp(ToUtf16(name).c_str(), still_.Bits(), still_.BitsSize(),
                                         still_.info.data(), kBitmapInfoBytes);
  if (result == OC_SUCCESS) std::printf("saved %s\n", name.c_str());
  std::fflush(stdout);
  return result;
}

}  // namespace talmira
