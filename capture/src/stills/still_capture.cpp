// Still captures: the pictures and buffers, switching the camera to a single still, waiting
// for the flash, taking the still (whole, compressed, or as two half-width exposures), saving
// it and giving the camera back with the still stream stopped.
#include "stills/still_capture.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <new>
#include <thread>
#include <utility>

#include "files/still_files.h"
#include "setup/camera_setup.h"
#include "stills/copy_rows.h"

namespace capture {

namespace {

// The flash normally recharges within two seconds; a camera that is still not ready after
// this long will not be, and the capture gives up rather than keep its program waiting.
constexpr uint32_t kFlashReadyTimeoutMs = 3000;
constexpr auto kFlashPollInterval = std::chrono::milliseconds(20);

// Infrared LED selections for the second half of a sequenced still.
constexpr int32_t kSecondHalfLeds = 1;
constexpr int32_t kCrossSecondHalfLeds = 6;

constexpr uint8_t kGreyLevel = 128;

const char* FilePrefix(int32_t source) {
  return source == kIrisCamera ? "Iris" : "Face";
}

}  // namespace

uint32_t SteadyTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

StillCapture::StillCapture(Camera& camera, ViewerSettings& settings, TickSource now)
    : camera_(camera), settings_(settings), now_(std::move(now)) {}

bool StillCapture::MakeDualIrisBuffers() {
  if (MakePicture(dualPanel_, kDualPanelWidth, kDualPanelHeight, 6) != 0) return false;
  std::fill(dualPanel_.bits.begin(), dualPanel_.bits.end(), kGreyLevel);
  try {
    leftIrisImage_.assign(kIrisImageBytes, 0);
    rightIrisImage_.assign(kIrisImageBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int StillCapture::CreateStillPicture() {
  still_ = Picture{};
  const CameraSettings* record = settings_.Active();
  if (!record) return 1;
  std::optional<PictureSize> size = ModeSize(*record, kStillFields);
  if (!size) return 1;
  int32_t format = record->StillFormat;
  if (format == OC_FORMAT_MJPG) {
    // A compressed still arrives as a camera frame and is shown decompressed in the preview
    // format.
    mjpegBuffer_.clear();
    if (size->width > 0 && size->height > 0 && BytesPerPixel(record->PreviewFormat) > 0) {
      try {
        mjpegBuffer_.resize(CompressedStillBytes(*size));
      } catch (const std::bad_alloc&) {
      }
    }
    format = record->PreviewFormat;
  }
  if (MakePicture(still_, size->width, size->height, format) != 0) return 1;
  if (settings_.VideoSource == kIrisCamera) {
    try {
      halfBuffer_.assign(still_.BitsSize() / 2, 0);
    } catch (const std::bad_alloc&) {
      halfBuffer_.clear();
      return 1;
    }
  }
  return 0;
}

void StillCapture::Release() {
  still_ = Picture{};
  dualPanel_ = Picture{};
  halfBuffer_.clear();
  mjpegBuffer_.clear();
  leftIrisImage_.clear();
  rightIrisImage_.clear();
}

void StillCapture::ForgetEyes() {
  rightEyeSaved_ = leftEyeSaved_ = false;
  if (settings_.VideoSource == kIrisCamera)
    std::fill(dualPanel_.bits.begin(), dualPanel_.bits.end(), kGreyLevel);
}

CaptureReport StillCapture::CaptureStill() {
  CameraSettings* record = settings_.Active();
  if (!record) return TakeReport(1);
  dualCaptureDone_ = false;
  int32_t result = OfferStill();
  if (result == OC_SUCCESS && record->FlashMode != 0) result = WaitForFlash();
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
  return TakeReport(result);
}

CaptureReport StillCapture::AutoAcquireCapture() {
  CameraSettings* record = settings_.Active();
  if (!record) return TakeReport(1);
  pupils_ = {};
  dualCaptureDone_ = false;
  int32_t result = OfferStill();
  const bool compressed = record->StillFormat == OC_FORMAT_MJPG;
  if (result == OC_SUCCESS && compressed) {
    result = CaptureCompressed(*record);
  } else if (result == OC_SUCCESS) {
    result = AcquireStill(*record);
    RefreshCameraValues(camera_, settings_);
  }
  bool dualStrip = false;
  DualIrisRequest request{};
  if (result == OC_SUCCESS && !compressed && IsDualStrip(*record)) {
    dualStrip = true;
    bool allSaved = false;
    result = CollectEyes(request, allSaved);
    if (!allSaved) {
      // The next automatic capture looks for the missing eye; no check, no tone until then.
      camera_.SetControl(OC_CONTROL_CAPTURE, 0);
      return TakeReport(result);
    }
  } else if (result == OC_SUCCESS && !compressed) {
    result = SaveStill();
  }
  camera_.SetControl(OC_CONTROL_CAPTURE, 0);
  if (dualStrip && record->VivoraDetection != 0)
    VivoraCheck(*record, request);
  else
    MeasureDistance(false);
  if (record->AudioOutMode == 1) camera_.SetControl(OC_CONTROL_PLAY_AUDIO, 0);
  camera_.SetControl(OC_CONTROL_CAPTURE, 0);
  return TakeReport(result);
}

CaptureReport StillCapture::TakeReport(int32_t result) {
  report_.result = result;
  stem_.clear();
  return std::exchange(report_, CaptureReport{});
}

int32_t StillCapture::OfferStill() {
  const int32_t status = PrepareStill(camera_, settings_);
  // A refused size or format leaves the library in another mode than the one the still
  // picture was made for: nothing is taken rather than a picture its header misdescribes.
  if (status != OC_SUCCESS) report_.stillModeRefused = true;
  return status;
}

int StillCapture::WaitForFlash() {
  const uint32_t start = now_();
  for (;;) {
    uint32_t ready = 0;
    if (camera_.GetControl(OC_CONTROL_FLASH_READY, &ready, sizeof ready) != OC_SUCCESS) return 1;
    if (ready == 1) return OC_SUCCESS;
    if (now_() - start >= kFlashReadyTimeoutMs) return 1;
    std::this_thread::sleep_for(kFlashPollInterval);
  }
}

int StillCapture::CaptureCompressed(const CameraSettings& record) {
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

int StillCapture::AcquireStill(const CameraSettings& record) {
  // Only the iris camera's still mode is set up for half-width exposures.
  if (settings_.VideoSource == kIrisCamera && record.CaptureSequenced == 1)
    return CaptureSequencedHalves(record);
  uint32_t bytes = 0;
  const int32_t status = camera_.GetImage(still_.Bits(), still_.BitsSize(), &bytes);
  if (status != OC_SUCCESS) return status;
  // A still of another size than the picture's is not the picture its header describes.
  return bytes == still_.BitsSize() ? OC_SUCCESS : OC_ERROR;
}

int StillCapture::CaptureSequencedHalves(const CameraSettings& record) {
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

const std::string& StillCapture::Stem() {
  if (stem_.empty())
    stem_ = CaptureStem(FilePrefix(settings_.VideoSource), FormatTimeStamp(std::time(nullptr)));
  return stem_;
}

int StillCapture::SaveStill() {
  return SaveStillAs(Stem() + ".bmp");
}

int StillCapture::SaveStillAs(const std::string& name) {
  std::vector<uint8_t> padded;
  const std::span<const uint8_t> pixels = BmpPixels(still_, padded);
  return NoteFile({name, camera_.SaveBmp(ToUtf16(name).c_str(), pixels.data(),
                                         static_cast<uint32_t>(pixels.size()), still_.info.data(),
                                         kBitmapInfoBytes)});
}

int StillCapture::SaveStillJpeg(uint32_t frameBytes) {
  const std::string name = Stem() + ".jpg";
  return NoteFile({name, camera_.SaveJpg(ToUtf16(name).c_str(), mjpegBuffer_.data(), frameBytes)});
}

int StillCapture::NoteFile(const SavedFile& file) {
  report_.files.push_back(file);
  return file.status;
}

}  // namespace capture
