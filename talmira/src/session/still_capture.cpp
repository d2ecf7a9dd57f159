// Still captures: switching the camera to a single still, waiting for the flash, taking the
// still (whole, compressed, or as two half-width exposures), saving it and giving the camera
// back to the loop with the still stream stopped.
#include <chrono>
#include <ctime>
#include <thread>

#include "copy_rows.h"
#include "still_files.h"
#include "viewer_session.h"

namespace talmira {

namespace {

// The flash normally recharges within two seconds; a camera that is still not ready after
// this long will not be, and the user gets the viewer back instead of a hung window.
constexpr uint32_t kFlashReadyTimeoutMs = 3000;
constexpr auto kFlashPollInterval = std::chrono::milliseconds(20);

// Infrared LED selections for the second half of a sequenced still.
constexpr int32_t kSecondHalfLeds = 1;
constexpr int32_t kCrossSecondHalfLeds = 6;

const char* FilePrefix(int32_t source) {
  return source == kIrisCamera ? "Iris" : "Face";
}

}  // namespace

int ViewerSession::CaptureStill() {
  CameraSettings* record = settings_.Active();
  if (!record) return 1;
  PrepareStill(camera_, settings_);
  dualCaptureDone_ = false;
  int32_t result = record->FlashMode != 0 ? WaitForFlash() : OC_SUCCESS;
  if (result == OC_SUCCESS && record->StillFormat == OC_FORMAT_MJPG) {
    result = CaptureCompressed(*record);
  } else if (result == OC_SUCCESS) {
    result = AcquireStill(*record);
    RefreshCameraValues(camera_, settings_);
    if (result == OC_SUCCESS) {
      result = settings_.VideoSource == kIrisCamera && IsDualStrip(*record)
                   ? SaveButtonDualStrip(*record)
                   : SaveStill();
    }
  }
  camera_.SetControl(OC_CONTROL_CAPTURE, 0);
  return result;
}

int ViewerSession::AutoAcquireCapture() {
  CameraSettings* record = settings_.Active();
  if (!record) return 1;
  pupils_ = {};
  PrepareStill(camera_, settings_);
  dualCaptureDone_ = false;
  int32_t result = AcquireStill(*record);
  RefreshCameraValues(camera_, settings_);
  bool dualStrip = false;
  DualIrisRequest request{};
  if (result == OC_SUCCESS && IsDualStrip(*record)) {
    dualStrip = true;
    bool allSaved = false;
    result = CollectEyes(request, allSaved);
    if (!allSaved) {
      // The next automatic capture looks for the missing eye; no check, no tone until then.
      camera_.SetControl(OC_CONTROL_CAPTURE, 0);
      return result;
    }
  } else if (result == OC_SUCCESS) {
    result = SaveStill();
  }
  camera_.SetControl(OC_CONTROL_CAPTURE, 0);
  if (dualStrip && record->VivoraDetection != 0)
    VivoraCheck(*record, request);
  else
    ShowDistanceStatus(false);
  if (record->AudioOutMode == 1) camera_.SetControl(OC_CONTROL_PLAY_AUDIO, 0);
  camera_.SetControl(OC_CONTROL_CAPTURE, 0);
  return result;
}

int ViewerSession::WaitForFlash() {
  const uint32_t start = now_();
  for (;;) {
    uint32_t ready = 0;
    if (camera_.GetControl(OC_CONTROL_FLASH_READY, &ready, sizeof ready) != OC_SUCCESS) return 1;
    if (ready == 1) return OC_SUCCESS;
    if (now_() - start >= kFlashReadyTimeoutMs) return 1;
    std::this_thread::sleep_for(kFlashPollInterval);
  }
}

int ViewerSession::CaptureCompressed(const CameraSettings& record) {
  uint32_t bytes = 0;
  int32_t result =
      camera_.GetImage(mjpegBuffer_.data(), static_cast<uint32_t>(mjpegBuffer_.size()), &bytes);
  RefreshCameraValues(camera_, settings_);
  if (result != OC_SUCCESS) return result;
  result = SaveStillJpeg(bytes);
  // Only for the screen: a frame that does not decode still leaves its file saved.
  camera_.DecompressMjpg(still_.Bits(), static_cast<int32_t>(still_.BitsSize()),
                         mjpegBuffer_.data(), static_cast<int32_t>(bytes), record.PreviewFormat);
  return result;
}

int ViewerSession::AcquireStill(const CameraSettings& record) {
  // Only the iris camera's still mode is set up for half-width exposures.
  if (settings_.VideoSource == kIrisCamera && record.CaptureSequenced == 1)
    return CaptureSequencedHalves(record);
  uint32_t bytes = 0;
  return camera_.GetImage(still_.Bits(), still_.BitsSize(), &bytes);
}

int ViewerSession::CaptureSequencedHalves(const CameraSettings& record) {
  const int32_t width = record.StillResDestWidth;
  const int32_t height = record.StillResDestHeight;
  const int32_t bitCount = still_.BitCount();
  const int32_t half = width / 2;
  // Each half is copied in whole rows into the strip, so both must be exactly what the still
  // picture and the half buffer hold.
  if (width % 2 != 0 || still_.width != width || still_.height != height ||
      !RowsFitWords(half, bitCount) || halfBuffer_.size() < still_.BitsSize() / 2)
    return 1;
  const uint32_t halfBytes = still_.BitsSize() / 2;
  uint32_t bytes = 0;
  if (camera_.GetImage(halfBuffer_.data(), halfBytes, &bytes) != OC_SUCCESS || bytes != halfBytes)
    return 1;
  CopyRows(still_.Bits(), halfBuffer_.data(), width, half, height, bitCount);

  if (record.CaptureCrossIllumination != 0)
    camera_.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE, kCrossSecondHalfLeds, 2);
  else
    camera_.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE, kSecondHalfLeds, 4);
  camera_.SetControl(OC_CONTROL_CAPTURE, 0);
  camera_.SetControl(OC_CONTROL_AOI_X, half);
  camera_.SetControl(OC_CONTROL_CAPTURE, 2);
  if (camera_.GetImage(halfBuffer_.data(), halfBytes, &bytes) != OC_SUCCESS || bytes != halfBytes)
    return 1;
  camera_.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE, 0);
  CopyRows(still_.Bits() + bitCount / 8 * half, halfBuffer_.data(), width, half, height, bitCount);
  return OC_SUCCESS;
}

int ViewerSession::SaveStill() {
  return SaveStillAs(UniqueStillName(FilePrefix(settings_.VideoSource),
                                     FormatTimeStamp(std::time(nullptr)), ".bmp"));
}

int ViewerSession::SaveStillAs(const std::string& name) {
  const int32_t result = camera_.SaveBmp(ToUtf16(name).c_str(), still_.Bits(), still_.BitsSize(),
                                         still_.info.data(), kBitmapInfoBytes);
  ReportSaved(name, result);
  return result;
}

int ViewerSession::SaveStillJpeg(uint32_t frameBytes) {
  const std::string name = UniqueStillName(FilePrefix(settings_.VideoSource),
                                           FormatTimeStamp(std::time(nullptr)), ".jpg");
  const int32_t result = camera_.SaveJpg(ToUtf16(name).c_str(), mjpegBuffer_.data(), frameBytes);
  ReportSaved(name, result);
  return result;
}

}  // namespace talmira
