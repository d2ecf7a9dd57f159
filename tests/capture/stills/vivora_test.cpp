// The Vivora liveness check against the virtual camera: the flash ramp, the lit strip, the
// measured radii in the status bar and the panel; a photograph; and the message figures.
#include <gtest/gtest.h>

#include <regex>

#include "capture_fixture.h"

namespace capture {
namespace {

using testing::CaptureTest;

class VivoraTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    Iris().VivoraDetection = 1;
    startUpLevels_ = FlashLevelsWritten().size();
  }

  // Words written to the flash level register after the start-up, in order.
  std::vector<int> FlashLevelsWritten() const {
    constexpr int kFlashLevelRegister = 54;
    std::vector<int> levels;
    const nlohmann::json state = vcam_->State();
    for (const auto& entry : state["log"])
      if (entry["reg"].get<int>() == kFlashLevelRegister)
        levels.push_back(entry["value"].get<int>());
    levels.erase(levels.begin(), levels.begin() + std::min(startUpLevels_, levels.size()));
    return levels;
  }

  size_t startUpLevels_ = 0;
};

double Mean(const std::vector<uint8_t>& pixels) {
  double sum = 0;
  for (uint8_t v : pixels) sum += v;
  return pixels.empty() ? 0 : sum / pixels.size();
}

// A living subject's pupils shrink under the flash ramp: the lit strip measures them smaller,
// and the messages report the shrinkage.
TEST_F(VivoraTest, LitStripIsTakenMeasuredAndReported) {
  std::vector<std::string> saved;
  ASSERT_EQ(AutoCapture(&saved), 0);
  const PupilRadii p = stills_->Pupils();
  for (int32_t r : {p.rightOff, p.rightOn, p.leftOff, p.leftOn}) EXPECT_GT(r, 20);
  EXPECT_LT(p.rightOn, p.rightOff);
  EXPECT_LT(p.leftOn, p.leftOff);

  const std::string status = report_.distanceText.value_or("");
  const std::string radii = VivoraStatusText(0, p);
  EXPECT_EQ(status.substr(status.find(',')), radii.substr(radii.find(','))) << status;
  std::vector<std::string> expected;
  for (auto message :
       {VivoraMessage("right", p.rightOff, p.rightOn), VivoraMessage("left", p.leftOff, p.leftOn)})
    if (message) expected.push_back(*message);
  std::vector<std::string> shown;
  for (const PanelText& text : report_.panelTexts) shown.push_back(text.text);
  EXPECT_EQ(shown, expected);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find("right eye"), std::string::npos);

  // Both radii of each eye are circled round the centres of the panel's pictures.
  const Picture& panel = stills_->DualPanel();
  for (int32_t r : {p.rightOff, p.rightOn}) EXPECT_EQ(panel.bits[243 * 1292 + 324 + r], 250) << r;
  for (int32_t r : {p.leftOff, p.leftOn}) EXPECT_EQ(panel.bits[243 * 1292 + 968 - r], 250) << r;

  EXPECT_EQ(FlashLevelsWritten(), (std::vector<int>{3, 4, 5, 6, 0}));
  // The strip, both eyes and the lit strip, one capture's set under one stem; the lit strip is
  // the brighter.
  ASSERT_EQ(saved.size(), 4u);
  const std::string stem = saved[0].substr(0, saved[0].size() - 4);
  EXPECT_TRUE(std::regex_match(stem, std::regex(R"(Iris_\d{8}_\d{6})"))) << stem;
  EXPECT_EQ(saved, (std::vector<std::string>{stem + ".bmp", stem + "_Right.bmp", stem + "_Left.bmp",
                                             stem + "_Flash.bmp"}));
  EXPECT_EQ(testing::FilesHere().size(), 4u);
  const testing::Bmp first = testing::ReadBmp(saved[0]);
  const testing::Bmp lit = testing::ReadBmp(saved[3]);
  ASSERT_TRUE(first.valid && lit.valid);
  EXPECT_GT(Mean(lit.pixels), Mean(first.pixels) + 5);
}

TEST_F(VivoraTest, APhotographGetsNoMessage) {
  vcam_->Ctl("subject spoof on");
  AutoCapture();
  EXPECT_TRUE(report_.panelTexts.empty());
  EXPECT_EQ(FlashLevelsWritten(), (std::vector<int>{3, 4, 5, 6, 0}));
}

TEST(VivoraMessageTest, ShowsTheShrinkageOnlyWhenThePupilShrank) {
  const struct {
    int32_t off, on;
    const char* text;
  } cases[] = {
      {40, 30, " !!! Vivora detected right eye with 25.0% change !!! "},
      {52, 35, " !!! Vivora detected right eye with 32.7% change !!! "},
      {40, 40, nullptr},
      {30, 40, nullptr},
      {0, 0, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> text = VivoraMessage("right", c.off, c.on);
    if (c.text == nullptr)
      EXPECT_FALSE(text) << c.off << " " << c.on;
    else
      EXPECT_EQ(text.value_or(""), c.text);
  }
}

}  // namespace
}  // namespace capture
