// talctl info, list-controls, get and set against a real virtual camera: the texts and the
// JSON documents, values by name and by id, writes the camera receives, refused writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "setup/control_table.h"
#include "talctl_run.h"
#include "vcam_process.h"

namespace {

using talctltest::Lines;
using talctltest::Talctl;
using testsupport::DeviceDir;
using testsupport::VcamProcess;

class ControlsTest : public ::testing::Test {
 protected:
  // The writes the camera logged for register `reg` on `channel`, oldest first.
  std::vector<int> Writes(int reg, int channel) const {
    std::vector<int> values;
    const nlohmann::json state = camera_.State();
    for (const nlohmann::json& entry : state["log"]) {
      if (entry["reg"] == reg && entry["channel"] == channel && !entry.contains("block"))
        values.push_back(entry["value"].get<int>());
    }
    return values;
  }

  DeviceDir dir_;
  VcamProcess camera_{dir_, {"--serial", "TALCTL-7", "--hw-version", "0x0203"}};
};

constexpr int kBrightnessRegister = 5;
constexpr int kContrastRegister = 7;
constexpr int kSaturationRegister = 35;

TEST_F(ControlsTest, InfoShowsTheIdentityAsTextAndJson) {
  const talctltest::Run text = Talctl({"info"});
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* line :
       {"manufacturer       1209 - Halvern", "product            0001 - Orvanta Virtual Camera",
        "serial number      TALCTL-7", "hardware version   2.03", "iris sensor        2560x1920",
        "nominal distance   300 mm"}) {
    EXPECT_NE(text.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n"
                                                                          << text.out;
  }
  const talctltest::Run json = Talctl({"info", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json info = nlohmann::json::parse(json.out);
  EXPECT_EQ(info["vendorId"], 0x1209);
  EXPECT_EQ(info["productId"], 1);
  EXPECT_EQ(info["manufacturer"], "Halvern");
  EXPECT_EQ(info["serialNumber"], "TALCTL-7");
  EXPECT_EQ(info["hardwareVersion"], "2.03");
  EXPECT_EQ(info["faceSensor"], (nlohmann::json{{"width", 1600}, {"height", 1200}}));
}

TEST_F(ControlsTest, ListControlsGivesEveryControlWithItsValue) {
  const talctltest::Run json = Talctl({"list-controls", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json list = nlohmann::json::parse(json.out);
  ASSERT_EQ(list.size(), capture::Controls().size());
  std::map<std::string, nlohmann::json> byName;
  for (const nlohmann::json& entry : list) byName[entry["name"]] = entry;
  EXPECT_EQ(byName["brightness"], (nlohmann::json{{"id", 7},
                                                  {"name", "brightness"},
                                                  {"readable", true},
                                                  {"writable", true},
                                                  {"value", 125},
                                                  {"minimum", 0},
                                                  {"maximum", 250},
                                                  {"step", 1},
                                                  {"default", 125}}));
  EXPECT_EQ(byName["auto-acquire-hold-time"]["step"], 10);
  EXPECT_EQ(byName["auto-acquire-hold-time"]["default"], 400);  // the iris camera's
  EXPECT_FALSE(byName["max-width"].contains("minimum"));        // no range where none is defined
  EXPECT_EQ(byName["serial-number-w"]["value"], "TALCTL-7");
  EXPECT_EQ(byName["max-width"]["value"], 2560);
  EXPECT_EQ(byName["distance"]["writable"], false);
  // Write-only, and a read that would clear the button's latched press: no value.
  EXPECT_EQ(byName["play-audio"]["readable"], false);
  EXPECT_TRUE(byName["play-audio"]["value"].is_null());
  EXPECT_TRUE(byName["capture-button"]["value"].is_null());

  const talctltest::Run face = Talctl({"list-controls", "--source", "face"});
  ASSERT_EQ(face.status, 0) << face.err;
  const std::vector<std::string> lines = Lines(face.out);
  ASSERT_EQ(lines.size(), capture::Controls().size() + 1);  // and the heading
  EXPECT_NE(
      face.out.find("\n  36  max-width                   r-                              1600\n"),
      std::string::npos)
      << face.out;
  EXPECT_NE(face.out.find("\n 134  auto-acquire-hold-time      rw     0..3000/10      0        "),
            std::string::npos);  // the face camera's default
  EXPECT_NE(face.out.find("\n 138  play-audio                  -w                              \n"),
            std::string::npos);
}

TEST_F(ControlsTest, GetReadsByNameAndIdWithTextsAsText) {
  const talctltest::Run text = Talctl({"get", "brightness", "20", "product-a", "serial-number-w"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "brightness 125\nvendor-id 4617\nproduct-a Orvanta Virtual Camera\n"
            "serial-number-w TALCTL-7\n");
  const talctltest::Run json = Talctl({"get", "--json", "--source=face", "36", "max-height"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out),
            (nlohmann::json::array({{{"id", 36}, {"name", "max-width"}, {"value", 1600}},
                                    {{"id", 37}, {"name", "max-height"}, {"value", 1200}}})));
}

TEST_F(ControlsTest, SetWritesByNameAndIdOnTheSelectedCamera) {
  // The iris camera's brightness steers its exposure control rather than the sensor while
  // AGC is on, so the iris writes go to contrast and saturation. The camera's log is read
  // after each run: an opening alone logs thousands of writes.
  const struct Case {
    std::vector<std::string> args;
    int reg, channel, value;
  } cases[] = {
      {{"set", "contrast=140"}, kContrastRegister, 0, 140},
      {{"set", "38=0x5a"}, kSaturationRegister, 0, 0x5a},
      {{"set", "--source", "face", "brightness=99"}, kBrightnessRegister, 1, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const talctltest::Run run = Talctl(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::vector<int> writes = Writes(c.reg, c.channel);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), c.value);
  }
}

TEST_F(ControlsTest, RefusedWritesStopWithTheLibrarysStatus) {
  const struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"set", "format=3"}, 1, "talctl: set format=3: value outside the accepted set (status 5)\n"},
      // The iris camera's exposure control owns the infrared level while AGC is on.
      {{"set", "ir-illumination=3"},
       1,
       "talctl: set ir-illumination=3: not possible in the camera's current state (status 7)\n"},
      // Refused before the camera is opened: read-only controls and values outside the range
      // the library would have written through.
      {{"set", "distance=5"},
       2,
       "talctl: 'distance=5': distance is read-only (talctl set --help)\n"},
      {{"get", "play-audio"}, 2, "talctl: play-audio is write-only (talctl get --help)\n"},
      {{"set", "brightness=9999"},
       2,
       "talctl: 'brightness=9999': brightness takes 0 to 250 (talctl set --help)\n"},
      {{"set", "brightness=-5"},
       2,
       "talctl: 'brightness=-5': brightness takes 0 to 250 (talctl set --help)\n"},
      {{"set", "video-source=2"},
       2,
       "talctl: 'video-source=2': video-source takes 0 to 1 (talctl set --help)\n"},
      {{"set", "auto-acquire-hold-time=405"},
       2,
       "talctl: 'auto-acquire-hold-time=405': auto-acquire-hold-time takes 0 to 3000 in steps "
       "of 10 (talctl set --help)\n"},
      // Nothing is written when one write is refused, also the contrast before it.
      {{"set", "contrast=77", "rotation=45"},
       2,
       "talctl: 'rotation=45': rotation takes 0 to 270 in steps of 90 (talctl set --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const talctltest::Run run = Talctl(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  for (int value : Writes(kContrastRegister, 0)) EXPECT_NE(value, 77);
  for (int value : Writes(kBrightnessRegister, 0)) EXPECT_NE(value, 9999);
}

}  // namespace
