// The capture timer's step against real cameras: waiting for a camera, the live preview,
// stills and the way back, unplugging, a camera held elsewhere, hostile settings, and the
// user's commands.
#include "viewer_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app_strings.h"
#include "image_files.h"
#include "recording_view.h"
#include "stored_settings.h"
#include "vcam_process.h"

namespace talmira {
using capture::CameraSettings;
using capture::kFaceCamera;
using capture::kIrisCamera;
using capture::Picture;
using capture::StartCamera;
using capture::ViewerSettings;

namespace {

using testing::MemoryStore;
using testing::RecordingCamera;
using testing::RecordingView;

// Steps a ViewerSession by hand, one TimerStep call standing for one tick of the capture timer,
// and judges it by the interval each step returns and by what the recording view was told. The
// virtual camera runs as a process of its own in dir_ and exists only once a test calls
// StartCamera, so a session can also be started with nothing plugged in. SetUp does not start the
// session: a test calls Start itself, after it has saved settings to the store or launched a
// camera. Stills go to the current directory, which is a private temporary one during each test.
class ViewerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current directory belongs to the whole process, so it is remembered here and put back in
    // TearDown; otherwise later tests would run in a directory that stills_ has already deleted.
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(stills_.path().toStdString());  // stills land here
  }
  void TearDown() override {
    // Runs even after a test that has already shut the session down, so Shutdown has to tolerate
    // repeated calls. It comes first, while the camera process and the stills directory still
    // exist.
    session_.Shutdown();
    std::filesystem::current_path(previousDir_);
  }

  // make_unique builds the new process before the assignment destroys an old one, so a test that
  // replaces the camera resets vcam_ first.
  void StartCamera() { vcam_ = std::make_unique<testsupport::VcamProcess>(dir_); }

  // Steps until the preview shows frames; the interval of the last step.
  int StepToLive() {
    int interval = 0;
    // Gives up after 20 steps and returns whatever came last, so callers must compare the result
    // with kLiveInterval.
    for (int i = 0; i < 20 && interval != kLiveInterval; ++i) interval = session_.TimerStep();
    return interval;
  }

  int StillFiles() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stills_.path().toStdString()))
      count += entry.path().extension() == ".bmp";
    return count;
  }

  QTemporaryDir stills_;
  std::filesystem::path previousDir_;
  testsupport::DeviceDir dir_;
  std::unique_ptr<testsupport::VcamProcess> vcam_;
  RecordingCamera camera_;
  MemoryStore store_;
  RecordingView view_;
  // Declared last because members are built in order: camera_, store_ and view_ must exist before
  // the session is given them, and they outlive it on destruction.
  ViewerSession session_{camera_, store_, view_};
};

TEST_F(ViewerSessionTest, WaitsForACameraAndStartsThePreviewWhenOneAppears) {
  session_.Start();
  EXPECT_TRUE(view_.waiting);
  EXPECT_EQ(session_.TimerStep(), kNoCameraInterval);
  EXPECT_EQ(session_.ShownPicture(), nullptr);

  StartCamera();
  // One step is enough to find the camera, open it, start the preview and show a first frame.
  EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  EXPECT_TRUE(session_.CameraOpen());
  EXPECT_EQ(view_.title, kIrisWindowTitle);
  EXPECT_EQ(view_.checkedSource, kIrisCamera);
  const Picture* shown = session_.ShownPicture();
  ASSERT_NE(shown, nullptr);
  // Compares addresses: the view was handed the very picture the session exposes.
  EXPECT_EQ(view_.shown, shown);
  EXPECT_EQ(shown->width, 640);
  EXPECT_EQ(shown->height, 180);
  EXPECT_EQ(shown->format, 2);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  // One frame from the step that opened the camera plus five from the loop.
  EXPECT_EQ(view_.frames, 6);
  // rfind with position 0 can only match at the start, so this is a prefix test; the measured
  // distance after it is left open.
  EXPECT_EQ(view_.distance.rfind(" Distance: Nominal = 300mm, Actual = ", 0), 0u);
  EXPECT_EQ(view_.frameRate.rfind(" Frame Rate: ", 0), 0u);
  EXPECT_EQ(session_.Settings().Iris.MaxResolution, 264);
}

TEST_F(ViewerSessionTest, UnpluggedCameraIsClosedAndANewOneIsPickedUp) {
  StartCamera();
  session_.Start();
  ASSERT_EQ(StepToLive(), kLiveInterval);
  // Without these two checks the empty texts expected after unplugging would prove nothing.
  ASSERT_NE(view_.frameRate, "");
  ASSERT_NE(view_.distance, "");

  vcam_->Ctl("unplug");
  vcam_.reset();
  // Frames already in the ring may still be shown; the first fetch that fails closes the
  // library.
  int interval = kLiveInterval;
  // Stops at the first step that is not live, so interval holds the result of the step that
  // noticed the loss.
  for (int i = 0; i < 5 && interval == kLiveInterval; ++i) interval = session_.TimerStep();
  EXPECT_EQ(interval, kNoCameraInterval);
  EXPECT_FALSE(session_.CameraOpen());
  EXPECT_TRUE(view_.waiting);
  EXPECT_EQ(session_.ShownPicture(), nullptr);
  EXPECT_EQ(view_.frameRate, "") << "no rate or distance of a camera that is gone";
  EXPECT_EQ(view_.distance, "");
  // A further step without a camera stays in the waiting state.
  EXPECT_EQ(session_.TimerStep(), kNoCameraInterval);

  StartCamera();
  EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  EXPECT_FALSE(view_.waiting);
}

// Half a second of preview at 5 ms a frame on the session's clock: every frame is shown and
// counts for the rate, but the status texts are written a few times only, each time changed.
TEST_F(ViewerSessionTest, StatusTextsAreWrittenOnlyWhenTheyChangeAFewTimesASecond) {
  StartCamera();
  ViewerSettings settings;
  settings.Iris.AutoAcquire = 0;  // the preview only: no still interrupts it
  SaveSettings(store_, settings);
  uint32_t ticks = 0;
  // A second session on the fixture's camera, store and view; session_ itself is never started
  // here. The lambda holds ticks by reference, so ticks is declared before the session and moves
  // only when the test moves it.
  ViewerSession session(camera_, store_, view_, [&ticks] { return ticks; });
  session.Start();
  for (int i = 0; i < 20 && view_.frames == 0; ++i) session.TimerStep();
  ASSERT_GT(view_.frames, 0);
  // Drops the texts written while the preview was starting, so that only those of the 100 timed
  // steps are counted.
  view_.statusWrites.clear();
  const int framesBefore = view_.frames;
  for (int i = 0; i < 100; ++i) {
    ticks += 5;
    ASSERT_EQ(session.TimerStep(), kLiveInterval);
  }
  EXPECT_EQ(view_.frames - framesBefore, 100);
  // At 5 ms a frame the rate is 1000 / 5 = 200 frames a second.
  EXPECT_EQ(view_.frameRate, " Frame Rate: 200.0 fps");
  EXPECT_GE(view_.statusWrites.size(), 1u);
  // The 100 steps cover 500 ms, which allows at most 500 / kStatusRefreshMs + 1 refreshes, and
  // each may write two fields.
  EXPECT_LE(view_.statusWrites.size(), 2u * (500 / kStatusRefreshMs + 1));
  // Holds the previous text of each field, indexed by the field's enum value. Both start empty, so
  // a first write of an empty text would fail too.
  std::string last[2];
  for (const auto& [field, text] : view_.statusWrites) {
    EXPECT_NE(text, last[static_cast<int>(field)]) << "rewritten unchanged";
    last[static_cast<int>(field)] = text;
  }
  session.Shutdown();
}

TEST_F(ViewerSessionTest, CameraHeldByAnotherProcessOpensOnceItIsLetGo) {
  StartCamera();
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  // Forks before session_.Start, so the child opens the library itself and inherits no connection
  // from the session.
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    const char opened = OcOpen() == OC_SUCCESS ? 'y' : 'n';
    [[maybe_unused]] auto w = write(held[1], &opened, 1);
    char byte;
    // Blocks until the parent writes a byte, which keeps the camera held for as long as the test
    // wants.
    [[maybe_unused]] auto r = read(release[0], &byte, 1);
    OcClose();
    // _exit skips destructors and the rest of the test run; a normal return would let the child
    // tear down the parent's camera process and directories.
    _exit(0);
  }
  char opened = 0;
  // Waits for the child's report, so the session's first attempt certainly comes while the camera
  // is held.
  ASSERT_EQ(read(held[0], &opened, 1), 1);
  ASSERT_EQ(opened, 'y');

  session_.Start();
  EXPECT_EQ(session_.TimerStep(), kNoCameraInterval);
  EXPECT_TRUE(view_.waiting);

  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(other, &status, 0);
  // The camera lets go of the other process's connection when it gets to it; the loop
  // simply tries again on its next tick.
  int interval = kNoCameraInterval;
  // Up to 50 tries with 100 ms between them, so about five seconds before the test gives up.
  for (int i = 0; i < 50 && interval == kNoCameraInterval; ++i) {
    interval = session_.TimerStep();
    if (interval == kNoCameraInterval) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(interval, kLiveInterval);
  for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);
}

TEST_F(ViewerSessionTest, SpaceTakesAStillAndSpaceAgainReturnsToTheLivePreview) {
  StartCamera();
  session_.Start();
  ASSERT_EQ(StepToLive(), kLiveInterval);

  session_.ToggleStill();
  EXPECT_FALSE(session_.LivePreview());
  EXPECT_EQ(session_.TimerStep(), kStillShownInterval);
  EXPECT_EQ(session_.Mode(), DisplayMode::kStill);
  EXPECT_EQ(view_.frameRate, " Frame Rate: 0.0 fps");
  EXPECT_GE(StillFiles(), 1);
  const int frames = view_.frames;
  EXPECT_EQ(session_.TimerStep(), kStillShownInterval);
  EXPECT_EQ(view_.frames, frames);

  session_.ToggleStill();
  EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  EXPECT_FALSE(session_.RightEyeSaved());
  EXPECT_FALSE(session_.LeftEyeSaved());
  EXPECT_EQ(session_.Mode(), DisplayMode::kPreview);
  EXPECT_EQ(view_.frames, frames + 1);
}

TEST_F(ViewerSessionTest, CameraButtonTakesAStillAndResumesOnlyAfterItIsReleased) {
  StartCamera();
  session_.Start();
  // With automatic acquisition off, only the button can end the preview.
  session_.Settings().Iris.AutoAcquire = 0;
  ASSERT_EQ(StepToLive(), kLiveInterval);

  vcam_->Ctl("button click");
  EXPECT_EQ(session_.TimerStep(), kStillShownInterval);
  EXPECT_FALSE(session_.LivePreview());

  vcam_->Ctl("button press");
  std::atomic<bool> released{false};
  // The release must come from another thread, because the step below holds this one until the
  // button is let go.
  std::thread person([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Set before the release is sent, so a step that returned because of the release is sure to
    // find it true.
    released = true;
    vcam_->Ctl("button release");
  });
  const int interval = session_.TimerStep();
  // Checked before join, which would wait for the thread and make the flag true in any case.
  EXPECT_TRUE(released);
  person.join();
  EXPECT_EQ(interval, kLiveInterval);
  EXPECT_TRUE(session_.LivePreview());
}

// A stored or typed mode the camera cannot deliver, or refuses, never stops the viewer: the
// record goes back to the last mode that worked (on a first start the camera's defaults), the
// status bar says so once, and the preview streams the picture the camera really sends.
TEST_F(ViewerSessionTest, RefusedModesGoBackToTheLastModeThatWorked) {
  // Each case spoils one default record; refused says whether the session must fall back and give
  // notice. The lambdas capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* what;
    int32_t source;
    void (*spoil)(CameraSettings&);
    bool refused;
  } cases[] = {
      {"library id the viewer's table lacks", kIrisCamera,
       [](CameraSettings& r) { r.PreviewRes = 2; }, true},
      {"strip id no table knows: the record's own sizes", kIrisCamera,
       [](CameraSettings& r) { r.PreviewRes = 9999; }, false},
      {"format 99", kIrisCamera, [](CameraSettings& r) { r.PreviewFormat = 99; }, true},
      {"negative custom size", kIrisCamera,
       [](CameraSettings& r) {
         // The viewer's table gives no size for 255, so the record's own width and height fields
         // decide.
         r.PreviewRes = 255;
         r.PreviewResDestWidth = -640;
         r.PreviewResDestHeight = -5;
       },
       true},
      {"destination height 99999", kFaceCamera,
       [](CameraSettings& r) {
         r.PreviewRes = 255;
         r.PreviewResDestHeight = 99999;
       },
       true},
      {"destination width 3000, the sensor 1600", kFaceCamera,
       [](CameraSettings& r) {
         r.PreviewRes = 255;
         r.PreviewResDestWidth = r.PreviewResSrcWidth = 3000;
       },
       true},
      {"odd width 319 x 239, which the camera cuts to 318", kFaceCamera,
       [](CameraSettings& r) {
         r.PreviewRes = 255;
         r.PreviewResDestWidth = 319;
         r.PreviewResDestHeight = 239;
       },
       true},
      {"2147483647 square", kFaceCamera,
       [](CameraSettings& r) {
         // The largest int32_t, so width times height is far beyond 32 bits.
         r.PreviewRes = 255;
         r.PreviewResDestWidth = r.PreviewResSrcWidth = 2147483647;
         r.PreviewResDestHeight = r.PreviewResSrcHeight = 2147483647;
       },
       true},
      {"zero shutter frequency", kIrisCamera,
       [](CameraSettings& r) {
         r.Shutter = 0;
         r.ShutterFrequency = 0;
       },
       false},
  };
  StartCamera();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore store;
    ViewerSettings settings;
    settings.VideoSource = c.source;
    // VideoSource is set first because Active picks the record by it.
    c.spoil(*settings.Active());
    SaveSettings(store, settings);
    RecordingView view;
    ViewerSession session(camera_, store, view);
    session.Start();
    int interval = 0;
    // Four steps rather than one, so that a notice repeated on later steps would show up in the
    // comparison below.
    for (int i = 0; i < 4; ++i) interval = session.TimerStep();
    EXPECT_EQ(interval, kLiveInterval);
    const Picture* shown = session.ShownPicture();
    ASSERT_NE(shown, nullptr);
    const CameraSettings defaults = capture::DefaultSettings(c.source);
    EXPECT_EQ(shown->width, defaults.PreviewResDestWidth);
    EXPECT_EQ(shown->height, defaults.PreviewResDestHeight);
    EXPECT_EQ(view.notices, c.refused ? std::vector<std::string>{kPreviewModeRefused}
                                      : std::vector<std::string>{});
    // What is saved is the mode that worked.
    const CameraSettings& record = *session.Settings().Active();
    if (c.refused) {
      EXPECT_EQ(record.PreviewRes, defaults.PreviewRes);
      EXPECT_EQ(record.PreviewFormat, defaults.PreviewFormat);
    }
    // Frees the camera for the next case, which opens it through the same camera_.
    session.Shutdown();
  }
}

// A mode typed while the preview runs that the camera refuses: the preview goes on in the mode
// that worked before it, not in the camera's defaults.
TEST_F(ViewerSessionTest, ATypedModeTheCameraRefusesKeepsThePreviousOne) {
  StartCamera();
  ViewerSettings settings;
  settings.VideoSource = kFaceCamera;
  settings.Face.PreviewRes = 6;  // 640 x 480
  SaveSettings(store_, settings);
  session_.Start();
  ASSERT_EQ(StepToLive(), kLiveInterval);
  // A reference into the session's own settings, so the check of PreviewRes below sees what the
  // session wrote back.
  CameraSettings& face = *session_.Settings().Active();
  face.PreviewRes = 255;
  // The width is one the sensor has; the height alone makes the mode impossible.
  face.PreviewResDestWidth = face.PreviewResSrcWidth = 1600;
  face.PreviewResDestHeight = face.PreviewResSrcHeight = 99999;
  session_.PreviewModeChanged();
  EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  ASSERT_NE(session_.ShownPicture(), nullptr);
  // The face camera's default preview is 320 wide, so 640 shows that the earlier mode came back
  // and not the default.
  EXPECT_EQ(session_.ShownPicture()->width, 640);
  EXPECT_EQ(session_.ShownPicture()->height, 480);
  EXPECT_EQ(face.PreviewRes, 6);
  EXPECT_EQ(view_.notices, std::vector<std::string>{kPreviewModeRefused});
  EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  EXPECT_EQ(view_.notices.size(), 1u);  // once
}

// Stored still modes that cannot be had: a compressed still of 2000000000 square once ended
// every start (and, under "Face_", every switch to the face camera); now the still mode goes
// back to the one that worked and the preview runs on.
TEST_F(ViewerSessionTest, AStillModeThatCannotBeHadGoesBack) {
  StartCamera();
  ViewerSettings settings;
  // Both records are spoiled, so the switch to the face camera meets a bad still mode of its own.
  for (CameraSettings* r : {&settings.Iris, &settings.Face}) {
    r->StillFormat = OC_FORMAT_MJPG;
    r->StillRes = 255;
    r->StillResDestWidth = r->StillResSrcWidth = 2000000000;
    r->StillResDestHeight = r->StillResSrcHeight = 2000000000;
  }
  SaveSettings(store_, settings);
  session_.Start();
  ASSERT_EQ(StepToLive(), kLiveInterval);
  EXPECT_EQ(session_.Settings().Iris.StillRes, capture::kIrisDefaults.StillRes);
  EXPECT_EQ(session_.Settings().Iris.StillFormat, capture::kIrisDefaults.StillFormat);
  session_.SelectSource(kFaceCamera);
  EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  EXPECT_EQ(session_.Settings().Face.StillResDestWidth, capture::kFaceDefaults.StillResDestWidth);
  // One notice for each record, the iris one at the start and the face one after the switch.
  EXPECT_EQ(view_.notices, (std::vector<std::string>{kStillModeRefused, kStillModeRefused}));
  // Taking a still now shows that the restored mode really works.
  session_.ToggleStill();
  session_.TimerStep();
  EXPECT_EQ(session_.Mode(), DisplayMode::kStill);
  ASSERT_NE(session_.ShownPicture(), nullptr);
  EXPECT_EQ(session_.ShownPicture()->width, 640);
}

TEST_F(ViewerSessionTest, SourceChangeAndLoadDefaultsReconfigureTheOpenCamera) {
  StartCamera();
  session_.Start();
  ASSERT_EQ(StepToLive(), kLiveInterval);

  session_.SelectSource(kFaceCamera);
  EXPECT_EQ(view_.checkedSource, kFaceCamera);
  EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  EXPECT_EQ(view_.title, kFaceWindowTitle);
  ASSERT_NE(session_.ShownPicture(), nullptr);
  EXPECT_EQ(session_.ShownPicture()->width, 320);

  camera_.Clear();  // the same source again still re-applies its whole record
  session_.SelectSource(kFaceCamera);
  session_.TimerStep();
  // The log was cleared just before, so index 1 is the second write of this selection; at() throws
  // if there were fewer.
  EXPECT_EQ(camera_.writes.at(1).id, static_cast<uint32_t>(OC_CONTROL_VIDEO_SOURCE));

  ViewerSettings& settings = session_.Settings();
  // Both records are changed, but LoadDefaults may touch only the active one: Face.Agc goes from 2
  // to 1 while Iris.Agc stays 3.
  settings.Iris.Agc = 3;
  settings.Face.Agc = 2;
  settings.Face.PreviewRes = 6;
  session_.LoadDefaults();
  EXPECT_EQ(settings.Face.Agc, 1);
  EXPECT_EQ(settings.Iris.Agc, 3);
  EXPECT_NE(settings.Face.MaxWidth, 0);  // measured again
  EXPECT_EQ(session_.TimerStep(), kLiveInterval);
  // Back from the 640 wide mode 6, so the defaults reached the running preview as well as the
  // record.
  EXPECT_EQ(session_.ShownPicture()->width, 320);
}

// The dual panel's picture of one eye (its place: 4 rows up, 4 columns in, the subject's right
// eye on the left), in the rows of an eye's file.
std::vector<uint8_t> PanelEye(const Picture& panel, bool right) {
  std::vector<uint8_t> eye;
  const size_t column = right ? 4 : 648;
  for (size_t y = 0; y < capture::kIrisHeight; ++y) {
    const auto row = panel.bits.begin() +
                     static_cast<std::ptrdiff_t>((4 + y) * capture::kDualPanelWidth + column);
    eye.insert(eye.end(), row, row + capture::kIrisWidth);
  }
  return eye;
}

// A source switch starts the live iris preview as the space bar does, and so begins a new set
// of eyes: the automatic capture after the switch back saves both eyes again and the dual panel
// shows those, never the previous subject's.
TEST_F(ViewerSessionTest, EachStartOfTheIrisPreviewBeginsANewSetOfEyes) {
  StartCamera();
  session_.Start();
  std::vector<std::string> seen;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 400 && session_.Mode() != DisplayMode::kDualPanel; ++i)
      session_.TimerStep();
    ASSERT_EQ(session_.Mode(), DisplayMode::kDualPanel);
    ASSERT_TRUE(session_.RightEyeSaved() && session_.LeftEyeSaved());
    const Picture* shown = session_.ShownPicture();
    ASSERT_EQ(shown, &session_.DualPanel());
    std::vector<std::string> eyes;
    for (const auto& entry : std::filesystem::directory_iterator(stills_.path().toStdString())) {
      const std::string name = entry.path().filename().string();
      if (std::find(seen.begin(), seen.end(), name) == seen.end() &&
          (name.ends_with("_Right.bmp") || name.ends_with("_Left.bmp")))
        eyes.push_back(entry.path().string());
    }
    ASSERT_EQ(eyes.size(), 2u) << "a full set of new eyes";
    for (const std::string& path : eyes) {
      const testsupport::Bmp eye = testsupport::ReadBmp(path);
      ASSERT_TRUE(eye.valid) << path;
      EXPECT_EQ(eye.pixels, PanelEye(*shown, path.ends_with("_Right.bmp"))) << path;
      seen.push_back(std::filesystem::path(path).filename().string());
    }
    session_.SelectSource(kFaceCamera);
    ASSERT_EQ(StepToLive(), kLiveInterval);
    vcam_->Ctl("subject move 2 1");  // another subject's eyes sit elsewhere in the strip
    session_.SelectSource(kIrisCamera);
  }
}

TEST_F(ViewerSessionTest, ShutdownClosesTheCameraAndSavesBothRecords) {
  StartCamera();
  session_.Start();
  ASSERT_EQ(StepToLive(), kLiveInterval);
  // The iris camera is the active source, so this edit shows that the inactive record is saved
  // too.
  session_.Settings().Face.Contrast = 99;
  EXPECT_TRUE(session_.Shutdown());
  EXPECT_FALSE(session_.CameraOpen());
  ASSERT_EQ(store_.saves.size(), 1u);
  EXPECT_EQ(store_.values->at("Face_Contrast"), "99");
  // Asks the camera's side, which must no longer see a host holding it.
  EXPECT_EQ(vcam_->State()["hostHeld"], false);

  store_.failSave = true;
  ::testing::internal::CaptureStderr();
  // The camera is already closed, yet Shutdown saves again and reports the failure both in its
  // result and on stderr.
  EXPECT_FALSE(session_.Shutdown());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "talmira: the settings could not be saved\n");
}

}  // namespace
}  // namespace talmira
