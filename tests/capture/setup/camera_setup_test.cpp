// The pushes of a settings record into a real camera: start-up and identity, the whole record,
// the preview and still modes. Each test checks the calls (order, values, sizes) and what
// reached the camera's registers.
#include "setup/camera_setup.h"

#include <gtest/gtest.h>

#include <memory>

#include "recording_camera.h"
#include "vcam_process.h"

namespace capture {
namespace {

using testing::ControlWrite;
using testing::RecordingCamera;
using W = ControlWrite;

// These are the camera's register numbers, not the library's control ids: the shutter is control
// 42 but register 37, and the stream mode is control 8 but register 6.
constexpr int kRegAgc = 1, kRegShutter = 37, kRegWindowWidth = 29,
              kRegSourceHeight = 28, kRegAoiY = 32, kRegStreamMode = 6;

// Each test begins with an open, measured camera and an empty recording, so the recorded calls are
// the test's own. The directory is declared before the process that uses it and the recorder
// before the link built on it, because members are constructed in that order and destroyed in
// reverse.
class CameraSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual camera has to run before StartCamera tries to open it.
    camera_ = std::make_unique<testsupport::VcamProcess>(dir_);
    ASSERT_EQ(StartCamera(link_, settings_), 0);
    recorder_.Clear();
  }
  // Runs before the members are destroyed, so the library lets go of the camera while its process
  // still exists.
  void TearDown() override { recorder_.Close(); }

  // A register of the camera's channel as it stands now.
  int Register(int channel, int reg) const {
    // The state is JSON whose object keys are text, so both numbers are converted before they
    // index it.
    return camera_->State()["registers"][std::to_string(channel)][std::to_string(reg)].get<int>();
  }

  testsupport::DeviceDir dir_;
  std::unique_ptr<testsupport::VcamProcess> camera_;
  RecordingCamera recorder_;
  // The link starts closed, which makes the StartCamera in SetUp open the camera.
  CameraLink link_{recorder_, false, {}};
  ViewerSettings settings_;
};

TEST_F(CameraSetupTest, StartUpReadsIdentityAndBothCamerasLimits) {
  // SetUp has already opened the camera. Closing it, clearing the open flag and emptying the
  // settings makes this call go through the whole start-up, and the limits checked below can only
  // come from it.
  recorder_.Close();
  link_.open = false;
  settings_ = ViewerSettings{};
  ASSERT_EQ(StartCamera(link_, settings_), 0);
  EXPECT_EQ(recorder_.writes, (std::vector<W>{{OC_CONTROL_HOST_ACTIVE, 1, 4},
                                              {OC_CONTROL_VIDEO_SOURCE, 0, 4},
                                              {OC_CONTROL_VIDEO_SOURCE, 1, 4}}));
  // Controls 35, 36 and 37 are read twice, once for each camera; the ids before them are read
  // once.
  EXPECT_EQ(recorder_.reads,
            (std::vector<uint32_t>{45, 44, 43, 51, 20, 22, 26, 28, 40, 35, 36, 37, 35, 36, 37}));
  const CameraIdentity& id = link_.identity;
  EXPECT_EQ(id.Manufacturer, u"Halvern");
  EXPECT_EQ(id.Product, u"Orvanta Virtual Camera");
  EXPECT_EQ(id.SerialNumber, u"VC-1");
  EXPECT_EQ(id.VendorId, 0x1209);
  EXPECT_EQ(id.ProductId, 0x0001);
  EXPECT_EQ(id.HardwareVersion, 0x0102);
  EXPECT_EQ(id.FirmwareVersion, 0x0105);
  EXPECT_EQ(settings_.Iris.MaxResolution, 264);  // whatever the camera reports
  EXPECT_EQ(settings_.Iris.MaxWidth, 2560);
  EXPECT_EQ(settings_.Iris.MaxHeight, 1920);
  EXPECT_EQ(settings_.Face.MaxWidth, 1600);
  EXPECT_NE(settings_.Face.MaxResolution, 0);
  // The face camera is measured last and stays selected, so a program must apply a record before
  // it relies on the iris channel.
  EXPECT_EQ(camera_->State()["selectedChannel"], 1);

  recorder_.Clear();  // an open camera is not opened again, only measured
  ASSERT_EQ(StartCamera(link_, settings_), 0);
  // The two writes are the source selections; the host-active write belongs to opening and is not
  // repeated.
  EXPECT_EQ(recorder_.writes.size(), 2u);
}

TEST_F(CameraSetupTest, WholeRecordGoesOutInOrderAndDerivesTheShutter) {
  settings_.VideoSource = kIrisCamera;
  settings_.Iris.Agc = 0;
  settings_.Iris.ShutterFrequency = 60;
  ASSERT_EQ(ApplyCameraSettings(recorder_, settings_), 0);
  const CameraSettings& r = settings_.Iris;
  // Streaming stops first and the source is selected second, so that the values after it land on
  // the chosen camera's channel. The shutter goes last: 24000 / 60 = 400.
  const std::vector<W> expected = {
      {8, 0, 4},     {49, 0, 4},   {1, 0, 4},     {4, r.Backlight, 4}, {6, r.BlueBalance, 4},
      {7, 125, 4},   {10, 75, 4},  {11, 128, 4},  {12, 1, 4},          {14, 0, 4},
      {18, 0, 4},    {23, 0, 4},   {29, 125, 4},  {38, 125, 4},        {41, 125, 4},
      {46, 1, 4},    {137, 1, 4},  {149, 125, 4}, {128, 1, 4},         {134, 400, 4},
      {150, 1, 4},   {133, 2, 4},  {132, 0, 4},   {140, 0, 4},         {129, 16, 4},
      {146, 8, 4},   {139, 0, 4},  {42, 400, 4},
  };
  EXPECT_EQ(recorder_.writes, expected);
  EXPECT_EQ(r.ShutterRate, 24000);  // 60 Hz mains
  EXPECT_EQ(r.Shutter, 400);        // kept for the next apply
  EXPECT_EQ(Register(0, kRegShutter), 400);
  EXPECT_EQ(Register(0, kRegAgc), 0);
  EXPECT_EQ(camera_->State()["selectedChannel"], 0);

  recorder_.Clear();  // a stored shutter is sent as it is
  // Derived afresh, 1000 would give 24000 / 1000 = 24. The 400 shows that a nonzero stored shutter
  // wins over the frequency.
  settings_.Iris.ShutterFrequency = 1000;
  ApplyCameraSettings(recorder_, settings_);
  EXPECT_EQ(recorder_.writes.back(), (W{42, 400, 4}));
}

TEST_F(CameraSetupTest, ZeroShutterFrequencyLeavesTheShutterZero) {
  settings_.VideoSource = kFaceCamera;
  // Zero must not reach the division by the frequency; the shutter stays 0 and is still sent.
  settings_.Face.ShutterFrequency = 0;
  ASSERT_EQ(ApplyCameraSettings(recorder_, settings_), 0);
  EXPECT_EQ(recorder_.writes.back(), (W{42, 0, 4}));
  EXPECT_EQ(settings_.Face.Shutter, 0);
}

TEST_F(CameraSetupTest, SourceOutsideBothCamerasDoesNothing) {
  // The sources are 0 and 1, so 2 is the first value without a record. Each push has to answer 1
  // before its first write.
  settings_.VideoSource = 2;
  EXPECT_EQ(ApplyCameraSettings(recorder_, settings_), 1);
  EXPECT_EQ(StartPreview(recorder_, settings_), 1);
  EXPECT_EQ(PrepareStill(recorder_, settings_), 1);
  EXPECT_EQ(RefreshCameraValues(recorder_, settings_), 1);
  EXPECT_TRUE(recorder_.writes.empty());
}

TEST_F(CameraSetupTest, PreviewOfAStripALibraryIdAndACustomSize) {
  struct Case {
    int32_t source;
    int32_t previewRes;
    // The strip goes out as explicit sizes, a quarter of 2560 x 720 cut from 2560 x 1920. An
    // ordinary library id goes out through control 30, and 255 takes the record's own sizes.
    // Controls 31 and 32 carry the destination size, 33 and 34 the source size.
    std::vector<W> geometry;
  } cases[] = {
      {kIrisCamera, 261, {{31, 640, 4}, {32, 180, 4}, {33, 640, 4}, {34, 480, 4}}},
      {kFaceCamera, 4, {{30, 4, 4}, {47, 1, 4}}},
      {kFaceCamera, 255, {{31, 200, 4}, {32, 100, 4}, {33, 400, 4}, {34, 300, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previewRes);
    settings_.VideoSource = c.source;
    // StartPreview does not select a source itself, so the apply must have put the camera on this
    // case's channel.
    ApplyCameraSettings(recorder_, settings_);
    CameraSettings& r = *settings_.Active();
    r.PreviewRes = c.previewRes;
    if (c.previewRes == 255) {
      r.PreviewResDestWidth = 200, r.PreviewResDestHeight = 100;
      r.PreviewResSrcWidth = 400, r.PreviewResSrcHeight = 300;
      r.PreviewAoiX = 8, r.PreviewAoiY = 20;
    }
    recorder_.Clear();
    ASSERT_EQ(StartPreview(recorder_, settings_), 0);
    std::vector<W> expected = {{8, 0, 4}};
    expected.insert(expected.end(), c.geometry.begin(), c.geometry.end());
    const std::vector<W> rest = {{2, r.PreviewAoiX, 4}, {3, r.PreviewAoiY, 4},
                                 {13, 2, 4},           {9, 0, 4},
                                 {130, r.Overlay, 4},  {128, r.AutoAcquire, 4},
                                 {129, r.IrIllumination, 4}, {146, 8, 4}};
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Only the iris preview sends control 140, and as a two-byte value.
    if (c.source == kIrisCamera) expected.push_back({140, 3, 2});
    // Streaming starts last, once the geometry and the other values are in place.
    expected.push_back({8, 1, 4});
    EXPECT_EQ(recorder_.writes, expected);
    EXPECT_EQ(Register(c.source, kRegStreamMode), 1);
  }
  // The last case ran on the face channel, whose registers still hold its custom sizes.
  EXPECT_EQ(Register(1, kRegWindowWidth), 200);
  EXPECT_EQ(Register(1, kRegSourceHeight), 300);
}

TEST_F(CameraSetupTest, SequencedIrisStillTakesHalfTheStripWithBrighterInfrared) {
  settings_.VideoSource = kIrisCamera;
  ApplyCameraSettings(recorder_, settings_);
  CameraSettings& r = settings_.Iris;
  r.CaptureSequenced = 1;
  r.CaptureCrossIllumination = 1;
  r.Agc = 0;
  r.IrIllumination = 28;
  r.StillResDestWidth = 1;  // the strip mode's own sizes replace whatever the record held
  recorder_.Clear();
  ASSERT_EQ(PrepareStill(recorder_, settings_), 0);
  // Each exposure is 1280 wide, half of the 2560 strip, while the source stays the full 2560 x
  // 1920. The top edge of 600 centres the 720 rows: (1920 - 720) / 2. The infrared level of 28 is
  // raised but stops at 31.
  const std::vector<W> expected = {
      {8, 0, 4},    {31, 1280, 4}, {32, 720, 4}, {33, 2560, 4}, {34, 1920, 4}, {2, 0, 4},
      {3, 600, 4},  {129, 31, 2},  {140, 5, 2},  {13, 6, 4},    {9, 0, 4},     {130, 0, 4},
      {128, 0, 4},  {137, 0, 4},   {8, 2, 4},
  };
  EXPECT_EQ(recorder_.writes, expected);
  // The record keeps the full strip's width although the camera was sent only half of it.
  EXPECT_EQ(r.StillResDestWidth, 2560);
  EXPECT_EQ(Register(0, kRegWindowWidth), 1280);
  EXPECT_EQ(Register(0, kRegAoiY), 600);

  r.CaptureCrossIllumination = 0;
  r.IrIllumination = 20;
  recorder_.Clear();
  PrepareStill(recorder_, settings_);
  // Entries 7 and 8 are the infrared level and control 140 in the list above. Without cross
  // illumination, 20 is raised to 28 and control 140 takes 2 instead of 5.
  EXPECT_EQ(recorder_.writes[7], (W{129, 28, 2}));
  EXPECT_EQ(recorder_.writes[8], (W{140, 2, 2}));

  // A stored level of any size gives the top level rather than overflowing past it.
  r.CaptureCrossIllumination = 1;
  // Raising such a level before limiting it could overflow a signed 32-bit integer, which is
  // undefined behaviour, so the limit has to be applied first.
  for (const int32_t level : {INT32_MAX - 11, INT32_MAX}) {
    r.IrIllumination = level;
    recorder_.Clear();
    PrepareStill(recorder_, settings_);
    EXPECT_EQ(recorder_.writes[7], (W{129, 31, 2})) << level;
  }
}

// A size or format the library refuses leaves it streaming in its previous mode: the pushes
// answer with the refusal, so that a program does not take that mode for the record's.
TEST_F(CameraSetupTest, ARefusedModeIsTheAnswer) {
  settings_.VideoSource = kFaceCamera;
  ApplyCameraSettings(recorder_, settings_);
  CameraSettings& r = settings_.Face;
  EXPECT_EQ(StartPreview(recorder_, settings_), OC_SUCCESS);
  r.PreviewRes = OC_RESOLUTION_CUSTOM;
  r.PreviewResDestWidth = 3000;  // the face sensor is 1600 wide
  EXPECT_EQ(StartPreview(recorder_, settings_), OC_ERR_FORMAT);
  // The width goes back within the sensor, so the format is tested apart from the oversized
  // picture.
  r.PreviewResDestWidth = 320;
  r.PreviewFormat = 99;
  EXPECT_NE(StartPreview(recorder_, settings_), OC_SUCCESS);
  r.StillRes = 14;  // 2560 x 1920
  EXPECT_NE(PrepareStill(recorder_, settings_), OC_SUCCESS);
  r.StillRes = 6;
  // The record still holds the preview format 99, which does not hinder a still: PrepareStill goes
  // by the still's own fields.
  EXPECT_EQ(PrepareStill(recorder_, settings_), OC_SUCCESS);
  // PrepareStill leaves the camera in still mode and TearDown only closes it, so the test ends the
  // mode itself.
  recorder_.SetControl(OC_CONTROL_CAPTURE, 0);
}

TEST_F(CameraSetupTest, PlainIrisAndFaceStills) {
  settings_.VideoSource = kIrisCamera;
  ApplyCameraSettings(recorder_, settings_);
  settings_.Iris.Agc = 0;
  recorder_.Clear();
  ASSERT_EQ(PrepareStill(recorder_, settings_), 0);
  // One exposure covers the whole strip: the full 2560 width goes out, control 140 takes 3, and
  // the infrared level is sent as 16. Here control 140 precedes the infrared level, the reverse of
  // the sequenced order.
  EXPECT_EQ(recorder_.writes,
            (std::vector<W>{{8, 0, 4},
                            {31, 2560, 4},
                            {32, 720, 4},
                            {33, 2560, 4},
                            {34, 1920, 4},
                            {2, 0, 4},
                            {3, 600, 4},
                            {140, 3, 2},
                            {129, 16, 2},
                            {13, 6, 4},
                            {9, 0, 4},
                            {130, 0, 4},
                            {128, 0, 4},
                            {137, 0, 4},
                            {8, 2, 4}}));

  settings_.VideoSource = kFaceCamera;
  ApplyCameraSettings(recorder_, settings_);
  recorder_.Clear();
  ASSERT_EQ(PrepareStill(recorder_, settings_), 0);
  // The face still uses a library id and sends neither the infrared level nor control 140.
  EXPECT_EQ(recorder_.writes, (std::vector<W>{{8, 0, 4},
                                              {30, 6, 4},
                                              {47, 1, 4},
                                              {2, 0, 4},
                                              {3, 0, 4},
                                              {13, 2, 4},
                                              {9, 0, 4},
                                              {130, 0, 4},
                                              {128, 0, 4},
                                              {8, 2, 4}}));
  EXPECT_EQ(Register(1, kRegStreamMode), 2);
}

TEST_F(CameraSetupTest, SwitchingToTheFaceResendsEveryControlBeforeItsPreview) {
  settings_.VideoSource = kIrisCamera;
  ApplyCameraSettings(recorder_, settings_);
  StartPreview(recorder_, settings_);
  settings_.VideoSource = kFaceCamera;
  settings_.Face.Brightness = 90;
  recorder_.Clear();
  ApplyCameraSettings(recorder_, settings_);
  StartPreview(recorder_, settings_);
  // The fixed positions below need a recording this long. The whole iris record took 28 writes, so
  // 30 leaves room for the preview's own.
  ASSERT_GE(recorder_.writes.size(), 30u);
  EXPECT_EQ(recorder_.writes[1], (W{49, 1, 4}));
  EXPECT_EQ(recorder_.writes[5], (W{7, 90, 4}));
  EXPECT_EQ(recorder_.writes.back(), (W{8, 1, 4}));
  // The face channel's brightness reached the camera while that channel was selected, before
  // its stream started.
  const nlohmann::json state = camera_->State();
  // This refers into the state above, which therefore has to be a named object that outlives the
  // loop.
  const nlohmann::json& log = state["log"];
  // -1 means not found. Later matches replace earlier ones, so streamAt ends at the face preview's
  // start and not at the iris preview's, which is in the log too.
  int brightnessAt = -1, streamAt = -1;
  for (int i = 0; i < static_cast<int>(log.size()); ++i) {
    if (log[i]["reg"] == 5 && log[i]["value"] == 90 && log[i]["channel"] == 1) brightnessAt = i;
    if (log[i]["reg"] == kRegStreamMode && log[i]["value"] == 1) streamAt = i;
  }
  // Checked separately because a missing brightness, at -1, would also satisfy the order check
  // that follows.
  EXPECT_GE(brightnessAt, 0);
  EXPECT_GT(streamAt, brightnessAt);
}

TEST_F(CameraSetupTest, AfterAStillTheRecordTakesTheCamerasWhiteBalanceAndShutter) {
  settings_.VideoSource = kFaceCamera;
  ApplyCameraSettings(recorder_, settings_);
  ASSERT_EQ(RefreshCameraValues(recorder_, settings_), 0);
  // The shutter and frequency have to agree after the refresh as they do after an apply: 24000 /
  // 400 = 60. The blue balance has no fixed expectation beyond being positive.
  EXPECT_EQ(settings_.Face.Shutter, 400);
  EXPECT_EQ(settings_.Face.ShutterFrequency, 60);
  EXPECT_GT(settings_.Face.BlueBalance, 0);
}

}  // namespace
}  // namespace capture
