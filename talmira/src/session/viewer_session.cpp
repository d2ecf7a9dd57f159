// The capture timer's step and the user's commands.
#include "viewer_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

namespace talmira {

namespace {

constexpr uint8_t kGreyLevel = 128;
constexpr auto kButtonPollInterval = std::chrono::milliseconds(100);

}  // namespace

ViewerSession::ViewerSession(Camera& camera, SettingsStore& store, SessionView& view,
                             TickSource now)
    : camera_(camera), store_(store), view_(view), now_(std::move(now)), link_{camera, false, {}} {}

uint32_t ViewerSession::SteadyTicks() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool ViewerSession::Start() {
  if (!LoadSettings(store_, settings_)) {
    ResetDefaults(kIrisCamera);
    ResetDefaults(kFaceCamera);
  }
  view_.SourceChanged(settings_.VideoSource);
  if (MakePicture(dualPanel_, kDualPanelWidth, kDualPanelHeight, 6) != 0) return false;
  std::fill(dualPanel_.bits.begin(), dualPanel_.bits.end(), kGreyLevel);
  try {
    leftIrisImage_.assign(kIrisImageBytes, 0);
    rightIrisImage_.assign(kIrisImageBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!link_.open) view_.ShowNoCamera();
  return true;
}

void ViewerSession::ResetDefaults(int32_t source) {
  ResetRecord(settings_, source);
  StartCamera(link_, settings_);
}

int ViewerSession::TimerStep() {
  if (!link_.open && StartCamera(link_, settings_) == 0) sourceChangePending_ = true;
  if (!link_.open) return kNoCameraInterval;

  if (!sourceChangePending_ && !stillSetupPending_) {
    if (camera_.ReadFlag(OC_CONTROL_AUTO_ACQUIRE_READY) == 1) {
      if (AutoAcquireCapture() != 0) {
        StartPreview(camera_, settings_);
      } else {
        if (settings_.VideoSource == kIrisCamera)
          camera_.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE, 0);
        camera_.SetControl(OC_CONTROL_RGB_LED, 0);
        ShowCapturedImage();
        captureRequest_ = false;
        livePreview_ = false;
        previewSetupPending_ = true;
      }
    }
    if (camera_.ReadFlag(OC_CONTROL_CAPTURE_BUTTON) == 1) {
      if (livePreview_) {
        captureRequest_ = true;
        livePreview_ = false;
      } else {
        WaitForButtonRelease();
        ResumePreview();
      }
    }
    if (captureRequest_) TakeStill();
  }

  bool setUpStill = stillSetupPending_;
  if (sourceChangePending_) {
    sourceChangePending_ = false;
    ApplyCameraSettings(camera_, settings_);
    view_.SetTitle(WindowTitle(settings_.VideoSource));
    previewSetupPending_ = true;
    livePreview_ = true;
    setUpStill = true;
  }
  if (setUpStill) {
    stillSetupPending_ = false;
    CreateStillPicture();
  }

  if (!livePreview_) return kStillShownInterval;
  if (previewSetupPending_) {
    previewSetupPending_ = false;
    CreatePreviewPicture();
    StartPreview(camera_, settings_);
    ResetFrameClock();
  }
  uint32_t bytes = 0;
  if (camera_.GetImage(preview_.Bits(), preview_.BitsSize(), &bytes) != OC_SUCCESS) {
    LoseCamera();
    return kNoCameraInterval;
  }
  ShowPreviewFrame();
  return kLiveInterval;
}

void ViewerSession::TakeStill() {
  CaptureStill();
  if (settings_.VideoSource == kIrisCamera) camera_.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE, 0);
  camera_.SetControl(OC_CONTROL_RGB_LED, 0);
  ShowCapturedImage();
  captureRequest_ = false;
  livePreview_ = false;
  previewSetupPending_ = true;
}

void ViewerSession::LoseCamera() {
  camera_.Close();
  link_.open = false;
  view_.ShowNoCamera();
}

void ViewerSession::WaitForButtonRelease() {
  while (camera_.ReadFlag(OC_CONTROL_CAPTURE_BUTTON) == 1)
    std::this_thread::sleep_for(kButtonPollInterval);
}

void ViewerSession::ToggleStill() {
  if (livePreview_) {
    captureRequest_ = true;
    livePreview_ = false;
  } else {
    ResumePreview();
  }
}

void ViewerSession::ResumePreview() {
  livePreview_ = true;
  rightEyeSaved_ = leftEyeSaved_ = false;
  if (settings_.VideoSource == kIrisCamera)
    std::fill(dualPanel_.bits.begin(), dualPanel_.bits.end(), kGreyLevel);
}

void ViewerSession::SelectSource(int32_t source) {
  settings_.VideoSource = source;
  view_.SourceChanged(source);
  sourceChangePending_ = true;
}

void ViewerSession::LoadDefaults() {
  ResetDefaults(settings_.VideoSource);
  ApplyCameraSettings(camera_, settings_);
  view_.SetTitle(WindowTitle(settings_.VideoSource));
  previewSetupPending_ = true;
  stillSetupPending_ = true;
}

bool ViewerSession::Shutdown() {
  camera_.Close();
  link_.open = false;
  preview_ = Picture{};
  still_ = Picture{};
  dualPanel_ = Picture{};
  halfBuffer_.clear();
  const bool saved = SaveSettings(store_, settings_);
  if (!saved) std::fprintf(stderr, "talmira: the settings could not be saved\n");
  mjpegBuffer_.clear();
  leftIrisImage_.clear();
  rightIrisImage_.clear();
  return saved;
}

const Picture* ViewerSession::ShownPicture() const {
  if (!link_.open) return nullptr;
  const Picture* picture = displayMode_ == DisplayMode::kDualPanel ? &dualPanel_
                           : displayMode_ == DisplayMode::kStill   ? &still_
                                                                   : &preview_;
  return picture->Present() ? picture : nullptr;
}

void ViewerSession::CreatePreviewPicture() {
  preview_ = Picture{};
  const CameraSettings* record = settings_.Active();
  if (!record) return;
  if (std::optional<PictureSize> size = ModeSize(*record, kPreviewFields))
    MakePicture(preview_, size->width, size->height, record->PreviewFormat);
}

int ViewerSession::CreateStillPicture() {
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
        mjpegBuffer_.resize(OC_MAX_COMPRESSED_FRAME_BYTES(size->width, size->height));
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

void ViewerSession::ResetFrameClock() {
  frameClock_.Reset(now_());
  displayMode_ = DisplayMode::kPreview;
  view_.ShowPicture(ShownPicture());
}

void ViewerSession::ShowPreviewFrame() {
  displayMode_ = DisplayMode::kPreview;
  view_.FrameReady();
  frameClock_.Tick(now_());
  const int32_t actual = camera_.ReadInt(OC_CONTROL_DISTANCE);
  const int32_t nominal = camera_.ReadInt(OC_CONTROL_NOMINAL_DISTANCE);
  view_.SetStatus(StatusField::kDistance, DistanceText(nominal, actual));
  view_.SetStatus(StatusField::kFrameRate, frameClock_.RateText());
}

void ViewerSession::ShowCapturedImage() {
  displayMode_ = dualCaptureDone_ ? DisplayMode::kDualPanel : DisplayMode::kStill;
  view_.ShowPicture(ShownPicture());
  frameClock_.Reset(now_());
  view_.SetStatus(StatusField::kFrameRate, frameClock_.RateText());
}

}  // namespace talmira
