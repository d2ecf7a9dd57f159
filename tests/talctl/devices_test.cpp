// talctl with two cameras attached: list-devices sees both, with serial numbers and transport,
// --serial picks either on any command, an unknown serial is named; list-formats, stream
// --json and --version.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "talctl_run.h"
#include "vcam_process.h"

namespace {

using talctltest::Lines;
using talctltest::Talctl;

// Runs talctl as a child process against two virtual cameras and compares its exit status, output
// and error text with what is expected. Each fixture test gets its own device directory and its
// own pair of cameras, so nothing carries over between tests. The directory is declared first
// because members are built in order and destroyed in reverse: it exists before either camera
// starts and outlives both. JSON output is parsed before it is compared, while plain text is
// matched by line or as a whole. The version check runs without the fixture, as it needs no
// camera.
class TwoCamerasTest : public ::testing::Test {
 protected:
  testsupport::DeviceDir dir_;
  testsupport::VcamProcess first_{dir_, {"--serial", "AAA-1", "--scenario", "static"}, "cam-a"};
  testsupport::VcamProcess second_{dir_, {"--serial", "BBB-2", "--scenario", "static"}, "cam-b"};
};

TEST_F(TwoCamerasTest, ListDevicesShowsEveryCameraAndSerialPicksOne) {
  const talctltest::Run list = Talctl({"list-devices"});
  ASSERT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  ASSERT_EQ(lines.size(), 2u) << list.out;
  EXPECT_TRUE(lines[0].starts_with("AAA-1 ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("BBB-2 ")) << lines[1];
  // Searched for anywhere in the line, so the check does not depend on how far the serial number
  // is padded.
  EXPECT_NE(lines[0].find(" vcam  1209:0001  "), std::string::npos) << lines[0];

  const talctltest::Run json = Talctl({"list-devices", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json cameras = nlohmann::json::parse(json.out);
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[1]["serialNumber"], "BBB-2");
  EXPECT_EQ(cameras[1]["transport"], "vcam");

  // Either camera, on a command that opens as the viewer does and on one that opens plainly.
  for (const char* serial : {"BBB-2", "AAA-1"}) {
    SCOPED_TRACE(serial);
    const talctltest::Run info = Talctl({"info", "--json", "--serial", serial});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["serialNumber"], serial);
    // The serial number goes in as one --serial=value argument here and as two arguments ahead of
    // the command below; both must reach the same camera.
    const talctltest::Run get =
        Talctl({"get", std::string("--serial=") + serial, "serial-number-a"});
    EXPECT_EQ(get.out, std::string("serial-number-a ") + serial + "\n") << get.err;
    const talctltest::Run before = Talctl({"--serial", serial, "get", "serial-number-a"});
    EXPECT_EQ(before.out, get.out) << before.err;
  }
  const talctltest::Run none = Talctl({"info", "--serial", "ZZZ-9"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err,
            "talctl: cannot open the camera: no camera found (status 16); no camera has the "
            "serial number ZZZ-9 (the library sees AAA-1, BBB-2)\n");
  // A missing value is a usage error with status 2, unlike the unknown serial number above, which
  // fails with status 1.
  const talctltest::Run missing = Talctl({"info", "--serial"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "talctl: option '--serial' needs a value (talctl info --help)\n");
}

TEST_F(TwoCamerasTest, ListFormatsGivesEachCamerasSensorFormatsAndResolutions) {
  const talctltest::Run run = Talctl({"list-formats", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json cameras = nlohmann::json::parse(run.out);
  ASSERT_EQ(cameras.size(), 2u);
  // Keeps the reported order, so the comparisons below check the order of the ids as well as which
  // are present.
  const auto ids = [](const nlohmann::json& camera) {
    std::vector<int> list;
    for (const nlohmann::json& r : camera["resolutions"]) list.push_back(r["id"]);
    return list;
  };
  EXPECT_EQ(cameras[0]["camera"], "iris");
  EXPECT_EQ(cameras[0]["sensor"], nlohmann::json({{"width", 2560}, {"height", 1920}}));
  EXPECT_EQ(cameras[0]["formats"], nlohmann::json({"rgb24", "rgb565", "gray8", "jpeg"}));
  EXPECT_EQ(ids(cameras[0]),
            (std::vector<int>{1, 3, 4, 6, 8, 9, 11, 12, 14, 259, 262, 263, 260, 264, 261}));
  // Of the iris camera's ids, 12, 14, 259 and 262 must be absent here.
  EXPECT_EQ(cameras[1]["camera"], "face");
  EXPECT_EQ(cameras[1]["sensor"], nlohmann::json({{"width", 1600}, {"height", 1200}}));
  // Nothing wider or taller than the face sensor.
  EXPECT_EQ(ids(cameras[1]), (std::vector<int>{1, 3, 4, 6, 8, 9, 11, 263, 260, 264, 261}));
}

TEST_F(TwoCamerasTest, StreamJsonIsOneDocumentAReport) {
  // The output as a whole is not one JSON document, so each of the two lines is parsed alone.
  const talctltest::Run run = Talctl({"stream", "--seconds", "1.2", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  for (const std::string& line : lines) {
    const nlohmann::json report = nlohmann::json::parse(line);
    for (const char* key :
         {"seconds", "framesPerSecond", "meanLevel", "distanceMm", "ready", "buttonPressed"})
      EXPECT_TRUE(report.contains(key)) << key << " in " << line;
    EXPECT_GT(report["framesPerSecond"].get<double>(), 0);
  }
}

TEST(VersionTest, PrintsTheVersion) {
  const talctltest::Run run = Talctl({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "talctl " TALCTL_VERSION "\n");
}

}  // namespace
