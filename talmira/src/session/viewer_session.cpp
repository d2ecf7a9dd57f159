// The capture timer's step and the user's commands.
#include "viewer_session.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app_strings.h"
#include "files/still_files.h"
#include "stored_settings.h"

namespace talmira {

using capture::CameraSettings;
using capture::CaptureReport;
using capture::kFaceCamera;
using capture::kIrisCamera;
using capture::Picture;
using capture::PictureSize;

namespace {

constexpr auto kButtonPollInterval = std::chrono::milliseconds(100);

// The main window's title for a source.
const char* WindowTitle(int32_t source) {
  if (source == kIrisCamera) return kIrisWindowTitle;
  if (source == kFaceCamera) return kFaceWindowTitle;
  return kWindowTitle;
}

}  // namespace

// Members are initialised in the order the class declares them: now_ copies the tick source before
// stills_ moves it away, and settings_ exists before stills_ is given it. Declaring either one
// after stills_ would break this.
ViewerSession::ViewerSession(capture::Camera& camera, SettingsStore& store, SessionView& view,
                             capture::TickSource now)
    : camera_(camera),
      store_(store),
      view_(view),
      now_(now),
      link_{camera, false, {}},
      stills_(camera, settings_, std::move(now)) {}

// Stored settings that load normally do not open the camera here: link_.open stays false, the view
// shows no camera, and the first TimerStep opens it. Only the fallback to defaults tries to start
// it at once.
bool ViewerSession::Start() {
  const SettingsLoad load = LoadSettings(store_, settings_);
  // What the next save replaces and the viewer could not use is kept beside it, said once.
  if (!load.used) {
    // SetAside returns nothing when there is no settings file, so a first run prints no message.
    if (const std::optional<std::string> copy = store_.SetAside())
      std::fprintf(stderr, "talmira: the stored settings could not be used; kept as %s\n",
                   copy->c_str());
    ResetDefaults(kIrisCamera);
    ResetDefaults(kFaceCamera);
  } else if (!load.unusable.empty()) {
    const std::optional<std::string> copy = store_.SetAside();
    // With three unusable values the message names the first and adds " and 2 more".
    const std::string more = load.unusable.size() > 1
                                 ? " and " + std::to_string(load.unusable.size() - 1) + " more"
                                 : "";
    std::fprintf(stderr,
                 "talmira: stored values that are not whole numbers in their range take their "
                 "defaults: %s%s; %s%s\n",
                 load.unusable.front().c_str(), more.c_str(),
                 copy ? "the file is kept as " : "the file could not be kept",
                 copy ? copy->c_str() : "");
  }
  view_.SourceChanged(settings_.VideoSource);
  if (!stills_.MakeDualIrisBuffers()) return false;
  if (!link_.open) view_.ShowNoCamera();
  return true;
}

// The result of StartCamera is not needed here, since TimerStep tries again for as long as
// link_.open is false.
void ViewerSession::ResetDefaults(int32_t source) {
  capture::ResetRecord(settings_, source);
  capture::StartCamera(link_, settings_);
}

// The order within a tick matters: find the camera, take captures, apply pending setup, then read
// a preview frame. Commands given between ticks only set flags, which are acted on here.
int ViewerSession::TimerStep() {
  // A camera that has just been opened has none of the viewer's settings yet, so it goes through
  // the same full setup as a source switch, in this same tick.
  if (!link_.open && capture::StartCamera(link_, settings_) == 0) sourceChangePending_ = true;
  if (!link_.open) return kNoCameraInterval;

  // While a source or still mode change waits, the still picture belongs to the old mode. Captures
  // are held back until the setup below has run; captureRequest_ survives to the next tick.
  if (!sourceChangePending_ && !stillSetupPending_) {
    if (camera_.ReadFlag(OC_CONTROL_AUTO_ACQUIRE_READY) == 1) {
      if (AutoAcquireCapture() != 0) {
        // The attempt stopped the still stream and livePreview_ is unchanged, so the preview
        // stream has to run again before frames are read.
        capture::StartPreview(camera_, settings_);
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
        // Without this wait, the next tick would see the same press with livePreview_ true again
        // and take an unwanted still.
        WaitForButtonRelease();
        ResumePreview();
      }
    }
    if (captureRequest_) TakeStill();
  }

  // Read after the captures on purpose: a still mode refused during one sets stillSetupPending_,
  // and is then dealt with in this tick.
  bool setUpStill = stillSetupPending_;
  if (sourceChangePending_) {
    sourceChangePending_ = false;
    capture::ApplyCameraSettings(camera_, settings_);
    view_.SetTitle(WindowTitle(settings_.VideoSource));
    previewSetupPending_ = true;
    livePreview_ = true;
    setUpStill = true;
  }
  if (setUpStill) {
    stillSetupPending_ = false;
    SetUpStill();
    // The still on screen belonged to the old still mode and is gone: the live preview comes
    // back, set up anew, so the window never keeps the freed picture.
    if (displayMode_ == DisplayMode::kStill) ResumePreview();
  }

  if (!livePreview_) return kStillShownInterval;
  if (previewSetupPending_) {
    previewSetupPending_ = false;
    // Whatever starts the live preview (the space bar, a source switch, a camera found again,
    // Load Defaults, a new preview mode), the subject in front of it may be another: the eyes
    // saved before belong to the last one and are neither skipped nor shown as this one's.
    stills_.ForgetEyes();
    SetUpPreview();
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

// The display goes to the still whatever CaptureStill returns. If the still mode was refused,
// ShowReport has set stillSetupPending_, so later in the same tick TimerStep rebuilds the still
// picture and resumes the live preview.
void ViewerSession::TakeStill() {
  CaptureStill();
  if (settings_.VideoSource == kIrisCamera) camera_.SetControl(OC_CONTROL_IR_ILLUMINATION_MODE, 0);
  camera_.SetControl(OC_CONTROL_RGB_LED, 0);
  ShowCapturedImage();
  captureRequest_ = false;
  livePreview_ = false;
  previewSetupPending_ = true;
}

// Clearing link_.open makes ShownPicture return null and TimerStep look for a camera again,
// kNoCameraInterval later.
void ViewerSession::LoseCamera() {
  camera_.Close();
  link_.open = false;
  view_.ShowNoCamera();
  // A rate and a distance of a camera that is gone would pass for current ones.
  SetStatus(StatusField::kFrameRate, "");
  SetStatus(StatusField::kDistance, "");
}

// Blocks the calling thread, checking every 100 ms; any reading other than 1 ends the wait.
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
  previewSetupPending_ = true;
}

void ViewerSession::SelectSource(int32_t source) {
  settings_.VideoSource = source;
  view_.SourceChanged(source);
  sourceChangePending_ = true;
}

void ViewerSession::LoadDefaults() {
  ResetDefaults(settings_.VideoSource);
  capture::ApplyCameraSettings(camera_, settings_);
  view_.SetTitle(WindowTitle(settings_.VideoSource));
  previewSetupPending_ = true;
  stillSetupPending_ = true;
}

bool ViewerSession::Shutdown() {
  camera_.Close();
  link_.open = false;
  // The view drops its picture before the buffers go: ImageView's QImage points at the picture's
  // bits and holds no copy of them.
  view_.ShowNoCamera();
  preview_ = Picture{};
  stills_.Release();
  const bool saved = SaveSettings(store_, settings_);
  if (!saved) std::fprintf(stderr, "talmira: the settings could not be saved\n");
  return saved;
}

const Picture* ViewerSession::ShownPicture() const {
  if (!link_.open) return nullptr;
  const Picture* picture = displayMode_ == DisplayMode::kDualPanel ? &stills_.DualPanel()
                           : displayMode_ == DisplayMode::kStill   ? &stills_.Still()
                                                                   : &preview_;
  return picture->Present() ? picture : nullptr;
}

// Tries the record's preview mode and remembers it in goodModes_ once the stream starts. If it is
// refused, the last good mode is put back and tried once.
void ViewerSession::SetUpPreview() {
  CreatePreviewPicture();
  // A present picture implies an active record, because CreatePreviewPicture makes none without
  // it; that is why Active() can be dereferenced below.
  if (preview_.Present() && capture::StartPreview(camera_, settings_) == OC_SUCCESS) {
    capture::CopyMode(*settings_.Active(), goodModes_[settings_.VideoSource],
                      capture::kPreviewFields);
    return;
  }
  if (!settings_.Active()) return;
  RestoreMode(capture::kPreviewFields, kPreviewModeRefused);
  CreatePreviewPicture();
  capture::StartPreview(camera_, settings_);
}

// Success here does not update goodModes_, as only a buffer was made. ShowReport records the still
// mode after a capture in which it was not refused.
void ViewerSession::SetUpStill() {
  if (stills_.CreateStillPicture() == 0 || !settings_.Active()) return;
  RestoreMode(capture::kStillFields, kStillModeRefused);
  stills_.CreateStillPicture();
}

// Overwrites the active record itself, so the refused values are not saved at shutdown either.
// Callers check first that there is an active record.
void ViewerSession::RestoreMode(const capture::ModeFields& mode, const char* notice) {
  capture::CopyMode(goodModes_[settings_.VideoSource], *settings_.Active(), mode);
  view_.ShowNotice(notice);
}

void ViewerSession::CreatePreviewPicture() {
  preview_ = Picture{};
  const CameraSettings* record = settings_.Active();
  if (!record) return;
  if (std::optional<PictureSize> size = capture::ModeSize(*record, capture::kPreviewFields))
    capture::MakePicture(preview_, size->width, size->height, record->PreviewFormat);
}

int ViewerSession::CaptureStill() {
  return ShowReport(stills_.CaptureStill());
}

int ViewerSession::AutoAcquireCapture() {
  return ShowReport(stills_.AutoAcquireCapture());
}

int ViewerSession::ShowReport(const CaptureReport& report) {
  if (CameraSettings* record = settings_.Active()) {
    if (report.stillModeRefused) {
      RestoreMode(capture::kStillFields, kStillModeRefused);
      stillSetupPending_ = true;
    } else {
      capture::CopyMode(*record, goodModes_[settings_.VideoSource], capture::kStillFields);
    }
  }
  for (const capture::SavedFile& file : report.files) capture::ReportSaved(file.path, file.status);
  if (report.distanceText) SetStatus(StatusField::kDistance, *report.distanceText);
  for (const capture::PanelText& line : report.panelTexts)
    view_.DrawPanelText(stills_.DualPanel(), line.x, line.text, line.black);
  return report.result;
}

void ViewerSession::SetStatus(StatusField field, const std::string& text) {
  std::string& shown = statusTexts_[static_cast<size_t>(field)];
  if (shown == text) return;
  shown = text;
  view_.SetStatus(field, text);
}

void ViewerSession::ResetFrameClock() {
  frameClock_.Reset(now_());
  statusRefreshDue_ = true;
  displayMode_ = DisplayMode::kPreview;
  // SetUpPreview has just replaced the picture the view was drawing from, so the view must be
  // given the new one.
  view_.ShowPicture(ShownPicture());
}

void ViewerSession::ShowPreviewFrame() {
  displayMode_ = DisplayMode::kPreview;
  view_.FrameReady();
  const uint32_t now = now_();
  frameClock_.Tick(now);
  // Unsigned subtraction stays right when the tick counter wraps: from 4294967200 to 100 is 196
  // ms, still under 250, so the texts wait.
  if (!statusRefreshDue_ && now - statusRefreshedAt_ < kStatusRefreshMs) return;
  statusRefreshDue_ = false;
  statusRefreshedAt_ = now;
  const int32_t actual = camera_.ReadInt(OC_CONTROL_DISTANCE);
  const int32_t nominal = camera_.ReadInt(OC_CONTROL_NOMINAL_DISTANCE);
  SetStatus(StatusField::kDistance, DistanceText(nominal, actual));
  SetStatus(StatusField::kFrameRate, frameClock_.RateText());
}

void ViewerSession::ShowCapturedImage() {
  // Must be set before ShownPicture is called, which picks the picture by displayMode_.
  displayMode_ = stills_.DualCaptureDone() ? DisplayMode::kDualPanel : DisplayMode::kStill;
  view_.ShowPicture(ShownPicture());
  frameClock_.Reset(now_());
  SetStatus(StatusField::kFrameRate, frameClock_.RateText());
}

}  // namespace talmira
