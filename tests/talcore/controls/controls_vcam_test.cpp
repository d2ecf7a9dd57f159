// The control catalogue against a real virtual camera: what each write sends, in which order,
// and what the camera's register file holds afterwards.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/device_state.h"
#include "talcore.h"
#include "transport/registers.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::VcamProcess;
using Write = std::pair<int, int>;  // register, value

// Each test gets a fresh camera process with the library opened on it. Expectations compare two
// views: what the library answers (Read, Set, talcore::Device()) and what the camera reports in
// State(). mark_ splits the camera's log, so Writes() returns what was sent since the last look.
class ControlsOnCamera : public ::testing::Test {
 protected:
  void SetUp() override { Open({}); }
  void TearDown() override { OcClose(); }

  // Tests also call this midway to go on with a differently configured camera. An ASSERT failing
  // in here returns from Open alone; the test body still runs on.
  void Open(std::vector<std::string> args) {
    OcClose();
    // The old process must go first. make_unique would otherwise start the new camera while the
    // old one still runs under the same directory and the same default name, vcam0.
    camera_.reset();
    camera_ = std::make_unique<VcamProcess>(dir_, std::move(args));
    ASSERT_EQ(OcOpen(), OC_SUCCESS);
    // Opening sends register writes of its own; marking after it keeps them out of the first
    // Writes().
    Mark();
  }
  void Mark() { mark_ = camera_->State()["log"].size(); }

  // Register writes since the last mark, in order.
  std::vector<Write> Writes() {
    // The log keeps growing for the life of the camera, so entries before mark_ are skipped rather
    // than removed. Marking again at the end makes a second call straight afterwards return an
    // empty list.
    const auto log = camera_->State()["log"];
    std::vector<Write> out;
    for (size_t i = mark_; i < log.size(); ++i) {
      out.emplace_back(log[i]["reg"].get<int>(), log[i]["value"].get<int>());
    }
    Mark();
    return out;
  }
  // Takes the value from the camera's own report, not from the library's cache, so it shows what
  // really arrived. The JSON keys are decimal strings, hence to_string.
  int Register(int channel, int reg) {
    return camera_->State()["registers"][std::to_string(channel)][std::to_string(reg)];
  }
  static uint16_t Read(uint32_t id) {
    // Preset to a value no test expects, so a read that fails without storing anything cannot pass
    // for a genuine 0.
    uint16_t v = 0xFFFF;
    EXPECT_EQ(OcGetControlValue(id, &v, 2, nullptr), OC_SUCCESS) << id;
    return v;
  }
  static int Set(uint32_t id, int value) { return OcSetControlValue(id, value, 2); }

  // Declared before camera_ so that it is destroyed after it: the process has ended by the time
  // its directory is emptied.
  DeviceDir dir_;
  std::unique_ptr<VcamProcess> camera_;
  size_t mark_ = 0;
};

TEST_F(ControlsOnCamera, DefaultsAfterOpen) {
  // Channel 1 is visited last and stays selected, which the first infrared check below the loop
  // depends on.
  for (int channel : {0, 1}) {
    SCOPED_TRACE(channel);
    ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, channel), OC_SUCCESS);
    EXPECT_EQ(Read(OC_CONTROL_AGC), 1);
    EXPECT_EQ(Read(OC_CONTROL_COMPRESSION_QUALITY), 75);
    EXPECT_EQ(Read(OC_CONTROL_FORMAT), 4);
    EXPECT_EQ(Read(OC_CONTROL_RESOLUTION), 1);
  }
  EXPECT_EQ(talcore::Device().Channels[0].ExposureStep, 140);
  EXPECT_EQ(talcore::Device().Channels[1].ExposureStep, 60);
  EXPECT_EQ(Read(OC_CONTROL_IR_ILLUMINATION), 0);  // face channel: the cached level
  ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, 0), OC_SUCCESS);
  EXPECT_EQ(Read(OC_CONTROL_IR_ILLUMINATION), 20);  // automatic level 80 / 4

  Open({"--hw-version", "0x0101"});
  EXPECT_EQ(talcore::Device().Channels[0].ExposureStep, 91);
}

// Register 1 receives 0 in both directions; what marks Agc coming on is the 128 that follows in
// register 5. The 90 set meanwhile is readable from the library but is not sent, and turning Agc
// off does not send it either.
TEST_F(ControlsOnCamera, AgcOnTheIrisChannelHandsExposureToTheHost) {
  ASSERT_EQ(Set(OC_CONTROL_AGC, 0), OC_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{1, 0}}));
  ASSERT_EQ(Set(OC_CONTROL_AGC, 1), OC_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{1, 0}, {5, 128}}));
  ASSERT_EQ(Set(OC_CONTROL_BRIGHTNESS, 90), OC_SUCCESS);  // cached only while Agc is on
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(Read(OC_CONTROL_BRIGHTNESS), 90);
  EXPECT_EQ(Set(OC_CONTROL_SHUTTER, 100), OC_ERR_STATE);
  ASSERT_EQ(Set(OC_CONTROL_AGC, 0), OC_SUCCESS);
  EXPECT_EQ(Register(0, 5), 128);  // brightness stays until written again
}

TEST_F(ControlsOnCamera, InfraredRules) {
  EXPECT_EQ(Set(OC_CONTROL_IR_ILLUMINATION, 10), OC_ERR_STATE);  // Agc on
  ASSERT_EQ(Set(OC_CONTROL_AGC, 0), OC_SUCCESS);
  // One past the top level: 31 is accepted further down.
  EXPECT_EQ(Set(OC_CONTROL_IR_ILLUMINATION, 32), OC_ERR_VALUE);
  // Drops the write made by turning Agc off, so the list below holds infrared writes alone.
  Mark();
  ASSERT_EQ(Set(OC_CONTROL_IR_ILLUMINATION, 20), OC_SUCCESS);  // 160: the open already sent it
  ASSERT_EQ(Set(OC_CONTROL_IR_ILLUMINATION, 21), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_IR_ILLUMINATION, 21), OC_SUCCESS);
  // The register takes the level times 8: 20 gives 160, which it already holds, and 21 gives 168.
  // The repeated 21 is suppressed too, so three calls leave one write.
  EXPECT_EQ(Writes(), (std::vector<Write>{{49, 168}}));
  ASSERT_EQ(Set(OC_CONTROL_IR_ILLUMINATION_MODE, 7), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_IR_ILLUMINATION, 31), OC_SUCCESS);
  // The mode sits above the level in the same register: 7 << 13 is 0xE000 and 31 * 8 is 0xF8,
  // together 0xE0F8.
  EXPECT_EQ(Register(0, 49), 0xE0F8);
  EXPECT_EQ(Set(OC_CONTROL_IR_ILLUMINATION_MODE, 8), OC_ERR_STATE);
  // Both values would be in range on the iris channel; here the selected channel is what refuses
  // them.
  ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, 1), OC_SUCCESS);
  EXPECT_EQ(Set(OC_CONTROL_IR_ILLUMINATION, 10), OC_ERR_STATE);
  EXPECT_EQ(Set(OC_CONTROL_IR_ILLUMINATION_MODE, 1), OC_ERR_STATE);
}

TEST_F(ControlsOnCamera, RefusedValuesChangeNothing) {
  struct Case {
    uint32_t control;
    int value;
    int status;
  } cases[] = {
      {OC_CONTROL_AOI_X, 20, OC_ERR_VALUE},
      {OC_CONTROL_VIDEO_SOURCE, 2, OC_ERR_VALUE},
      {OC_CONTROL_ROTATION, 45, OC_ERR_FORMAT},
      {OC_CONTROL_FORMAT, 1, OC_ERR_FORMAT},
      {OC_CONTROL_WINDOW_WIDTH, 2561, OC_ERR_FORMAT},
      {OC_CONTROL_SOURCE_HEIGHT, 1921, OC_ERR_FORMAT},
      {OC_CONTROL_ZOOM, 0, OC_ERR_VALUE},
  };
  // Reading before and after shows that the library's cached value survives a refusal; the empty
  // write list after the loop shows that the camera heard nothing. The accepted 32 then proves
  // that a good value does get logged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const uint16_t before = Read(c.control);
    EXPECT_EQ(Set(c.control, c.value), c.status);
    EXPECT_EQ(Read(c.control), before);
  }
  EXPECT_TRUE(Writes().empty());
  ASSERT_EQ(Set(OC_CONTROL_AOI_X, 32), OC_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{31, 32}}));
}

TEST_F(ControlsOnCamera, LedAudioAndTables) {
  ASSERT_EQ(Set(OC_CONTROL_RGB_LED, 8), OC_SUCCESS);
  EXPECT_TRUE(Writes().empty());
  // The colour goes in the high byte: 5 becomes 0x0500. The 8 before it is accepted yet sends
  // nothing.
  ASSERT_EQ(Set(OC_CONTROL_RGB_LED, 5), OC_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{18, 0x0500}}));

  // Playing a sound writes 3 * 256 + 128 = 896 and then puts the earlier value back, so that value
  // is fetched first instead of being assumed.
  const int audio = Register(0, 58);
  ASSERT_EQ(Set(OC_CONTROL_PLAY_AUDIO, 3), OC_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{58, 3 * 256 + 128}, {58, audio}}));
  EXPECT_EQ(camera_->State()["audioPulses"], 1);

  // Quality and gamma are clamped rather than refused: 150 reads back as 100, and 300 below as
  // 255.
  ASSERT_EQ(Set(OC_CONTROL_COMPRESSION_QUALITY, 150), OC_SUCCESS);
  EXPECT_EQ(Read(OC_CONTROL_COMPRESSION_QUALITY), 100);
  const auto quant = camera_->State()["blocks"]["0"]["25"];
  ASSERT_EQ(quant.size(), 256u);
  // Bytes alternate 1, 0, which read as 16-bit words, low byte first, is 128 entries of 1.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(quant[i], i % 2 == 0 ? 1 : 0) << i;

  ASSERT_EQ(Set(OC_CONTROL_GAMMA, 300), OC_SUCCESS);
  EXPECT_EQ(Read(OC_CONTROL_GAMMA), 255);
  ASSERT_EQ(Set(OC_CONTROL_GAMMA, 0), OC_SUCCESS);
  const auto curve = camera_->State()["blocks"]["0"]["13"];
  // Gamma 0 gives the identity curve, each input mapped to itself.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(curve[i], i);
}

TEST_F(ControlsOnCamera, ResolutionAndZoom) {
  EXPECT_EQ(Read(OC_CONTROL_MAX_RESOLUTION), 14);
  ASSERT_EQ(Set(OC_CONTROL_RESOLUTION, 9), OC_SUCCESS);
  EXPECT_EQ(Writes(),
            (std::vector<Write>{{29, 1280}, {30, 960}, {27, 1280}, {28, 960}, {31, 0}, {32, 0}}));
  // Zoom enlarges the source and leaves the window alone: 1280 x 960 becomes a 2560 x 1920 source,
  // and the resolution code stays 9. Zoom 3 would need 3840 x 2880, so it is refused.
  ASSERT_EQ(Set(OC_CONTROL_ZOOM, 2), OC_SUCCESS);
  EXPECT_EQ(Read(OC_CONTROL_SOURCE_WIDTH), 2560);
  EXPECT_EQ(Read(OC_CONTROL_SOURCE_HEIGHT), 1920);
  EXPECT_EQ(Read(OC_CONTROL_RESOLUTION), 9);
  EXPECT_EQ(Set(OC_CONTROL_ZOOM, 3), OC_ERR_VALUE);
  // A 640 x 960 window matches no preset, hence the custom code.
  ASSERT_EQ(Set(OC_CONTROL_WINDOW_WIDTH, 640), OC_SUCCESS);
  EXPECT_EQ(Read(OC_CONTROL_RESOLUTION), OC_RESOLUTION_CUSTOM);

  Open({"--iris-sensor", "1280x1024"});
  EXPECT_EQ(Read(OC_CONTROL_MAX_RESOLUTION), 10);
  const uint16_t width = Read(OC_CONTROL_WINDOW_WIDTH);
  // Codes above the reported maximum of 10 are refused without touching the window, while 10
  // itself is accepted.
  EXPECT_EQ(Set(OC_CONTROL_RESOLUTION, 11), OC_ERR_FORMAT);
  EXPECT_EQ(Set(OC_CONTROL_RESOLUTION, 13), OC_ERR_FORMAT);
  EXPECT_EQ(Read(OC_CONTROL_WINDOW_WIDTH), width);
  ASSERT_EQ(Set(OC_CONTROL_RESOLUTION, 10), OC_SUCCESS);
  EXPECT_EQ(Read(OC_CONTROL_RESOLUTION), 10);
}

TEST_F(ControlsOnCamera, GeometryIsLockedWhileStreaming) {
  ASSERT_EQ(Set(OC_CONTROL_RESOLUTION, 4), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_CAPTURE, 1), OC_SUCCESS);
  for (uint32_t id : {OC_CONTROL_WINDOW_WIDTH, OC_CONTROL_WINDOW_HEIGHT, OC_CONTROL_SOURCE_WIDTH,
                      OC_CONTROL_SOURCE_HEIGHT, OC_CONTROL_RESOLUTION, OC_CONTROL_ZOOM}) {
    EXPECT_EQ(Set(id, 2), OC_ERR_STATE) << id;
  }
  EXPECT_EQ(Set(OC_CONTROL_AOI_Y, 16), OC_SUCCESS);  // offsets still move the running window
  ASSERT_EQ(Set(OC_CONTROL_CAPTURE, 0), OC_SUCCESS);
  // Still the 320 of resolution 4, so the refused 2 was not stored for later.
  EXPECT_EQ(Read(OC_CONTROL_WINDOW_WIDTH), 320);
}

TEST_F(ControlsOnCamera, FaceRecordIsKeptAndSentAgain) {
  ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, 1), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_CONTRAST, 33), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_OVERLAY, 1), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, 0), OC_SUCCESS);
  EXPECT_EQ(Read(OC_CONTROL_CONTRAST), 125);
  Mark();
  ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, 1), OC_SUCCESS);
  const auto writes = Writes();
  ASSERT_FALSE(writes.empty());
  // The channel selection has to lead, since the values sent after it are meant for the face
  // camera's registers. The order of the rest is left open, so the two lookups test presence
  // alone.
  EXPECT_EQ(writes.front(), (Write{38, 1}));
  EXPECT_NE(std::find(writes.begin(), writes.end(), Write{7, 33}), writes.end());
  EXPECT_NE(std::find(writes.begin(), writes.end(), Write{50, 1}), writes.end());
  EXPECT_EQ(Read(OC_CONTROL_CONTRAST), 33);
  EXPECT_EQ(Register(1, 7), 33);
  EXPECT_EQ(Register(1, 49), 0);  // no infrared while the face camera is selected
}

// One 640 x 480 YUYV still of the selected camera.
void TakeFrame() {
  // Two bytes a pixel, 614400 in all; static so that repeated calls reuse one buffer.
  static std::vector<uint8_t> frame(640 * 480 * 2);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_RESOLUTION, 6, 2), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_FORMAT, OC_FORMAT_YUYV, 2), OC_SUCCESS);
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 2, 2), OC_SUCCESS);
  uint32_t bytes = 0;
  ASSERT_EQ(OcGetImage(frame.data(), static_cast<uint32_t>(frame.size()), &bytes), OC_SUCCESS);
  // Size changes are refused during capture, so stopping here lets the next call set its
  // resolution.
  ASSERT_EQ(OcSetControlValue(OC_CONTROL_CAPTURE, 0, 2), OC_SUCCESS);
}

TEST_F(ControlsOnCamera, DefectListLoadsFromCameraMemory) {
  // A reference into the library's state, which stays valid across Open. The first camera fills
  // the list, so the all-zero results later also show that its entries do not outlive a reopen.
  const auto& list = talcore::Device().Channels[0].DefectList;
  TakeFrame();
  EXPECT_NE(std::count(std::begin(list), std::end(list), 0), talcore::kDefectListWords);
  for (const char* defects : {"none", "corrupt"}) {
    SCOPED_TRACE(defects);
    Open({"--defects", defects});
    TakeFrame();
    EXPECT_EQ(std::count(std::begin(list), std::end(list), 0), talcore::kDefectListWords);
  }
}

// A table is hundreds of word reads, so a channel's is read with its first frame that repairs
// defects, once per open, and neither at open nor at a selection.
TEST_F(ControlsOnCamera, DefectTablesAreReadWhenAFrameFirstNeedsThem) {
  // Counts reads of register 65 on both channels since the camera started. The total never falls,
  // so the checks below compare totals or differences.
  auto memoryReads = [&] {
    const auto counts = camera_->State()["counts"];
    return counts["0"]["65"]["reads"].get<int>() + counts["1"]["65"]["reads"].get<int>();
  };
  EXPECT_EQ(memoryReads(), 0) << "open reads no table";
  ASSERT_EQ(Set(OC_CONTROL_DEFECTIVE_PIXEL_CORRECTION, 0), OC_SUCCESS);
  TakeFrame();
  EXPECT_EQ(memoryReads(), 0) << "a frame left unrepaired needs no table";
  ASSERT_EQ(Set(OC_CONTROL_DEFECTIVE_PIXEL_CORRECTION, 1), OC_SUCCESS);
  TakeFrame();
  const int irisTable = memoryReads();
  EXPECT_GT(irisTable, 4);
  const auto& iris = talcore::Device().Channels[0].DefectList;
  // A copy, because iris itself refers to the live list and would follow any reload.
  const std::vector<uint16_t> irisList(std::begin(iris), std::end(iris));

  // Ends on the face channel, so the next frame is the first that needs the face table.
  for (int source : {1, 0, 1}) ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, source), OC_SUCCESS);
  EXPECT_EQ(memoryReads(), irisTable) << "selections read no table";
  TakeFrame();
  const int faceTable = memoryReads() - irisTable;
  EXPECT_GT(faceTable, 4);
  ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, 0), OC_SUCCESS);
  TakeFrame();
  ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, 1), OC_SUCCESS);
  TakeFrame();
  // Second frames on both channels add no reads: each table is already loaded.
  EXPECT_EQ(memoryReads(), irisTable + faceTable);
  EXPECT_EQ(std::vector<uint16_t>(std::begin(iris), std::end(iris)), irisList);

  // Whoever writes through the indirect registers may rewrite a table: here one table of one
  // entry replaces the iris table, and the iris camera's next repaired frame reads it.
  const int table[] = {0x4450, 0x4354, 0x0100, 4, 1, 640, 1, 0};
  ASSERT_EQ(Set(OC_CONTROL_INDIRECT_ADDRESS, talcore::IND_MEMORY_ADDRESS), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_INDIRECT_DATA, 0x0200), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_INDIRECT_ADDRESS, talcore::IND_MEMORY_COMMAND), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_INDIRECT_DATA, 1), OC_SUCCESS);  // write
  ASSERT_EQ(Set(OC_CONTROL_INDIRECT_ADDRESS, talcore::IND_MEMORY_DATA), OC_SUCCESS);
  // The address is set once and eight words follow, so this relies on the memory position
  // advancing with each word.
  for (int word : table) ASSERT_EQ(Set(OC_CONTROL_INDIRECT_DATA, word), OC_SUCCESS);
  ASSERT_EQ(Set(OC_CONTROL_VIDEO_SOURCE, 0), OC_SUCCESS);
  // Selecting the iris camera leaves the old list in place; the frame after it brings in the new
  // one.
  EXPECT_EQ(std::vector<uint16_t>(std::begin(iris), std::end(iris)), irisList);
  TakeFrame();
  // The first four words are the last four of table, and the 0 after them shows that the longer
  // old list was replaced.
  EXPECT_EQ(std::vector<uint16_t>(iris, iris + 5), (std::vector<uint16_t>{1, 640, 1, 0, 0}));
}

}  // namespace
