// talctl capture, iris and stream against real virtual cameras: every still format decoded
// from its file, modes the camera refuses, both irises saved on a steady subject and a time-out
// with nobody there, and the preview's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "image_files.h"
#include "record_image_files.h"
#include "talctl_run.h"
#include "vcam_process.h"

namespace {

using talctltest::Lines;
using talctltest::Talctl;
using talctltest::TempFolder;
using testsupport::DeviceDir;
using testsupport::VcamProcess;

class PicturesTest : public ::testing::Test {
 protected:
  DeviceDir dir_;
  TempFolder files_;
};

class StaticSubjectTest : public PicturesTest {
 protected:
  VcamProcess camera_{dir_, {"--scenario", "static"}};
};

// The share of a picture's bytes that are not 0: a picture the camera really filled.
double Filled(const std::vector<uint8_t>& pixels) {
  if (pixels.empty()) return 0;
  return static_cast<double>(
             std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v != 0; })) /
         static_cast<double>(pixels.size());
}

TEST_F(StaticSubjectTest, CaptureWritesEachFormat) {
  const struct Case {
    std::vector<std::string> options;
    int width, height;
    int bitCount;  // 0: a JPEG file; for a PNG file, 8 grey or 24 red, green and blue
    const char* ending = ".bmp";
  } cases[] = {
      {{}, 2560, 720, 8},  // the viewer's iris still: the dual strip
      {{}, 2560, 720, 8, ".png"},
      {{"--source", "face"}, 640, 480, 24, ".PNG"},
      {{"--format", "rgb565", "--resolution", "322x240"}, 322, 240, 24, ".png"},
      {{"--source", "face", "--resolution", "4"}, 320, 240, 0, ".jpeg"},  // jpeg by its name
      {{"--source", "face"}, 640, 480, 24},
      {{"--format", "rgb24", "--resolution", "261"}, 640, 180, 24},
      {{"--format", "rgb565", "--resolution", "320x240"}, 320, 240, 16},
      // Rows of 966 and 322 bytes: padded to 968 and 324 in the file.
      {{"--format", "rgb24", "--resolution", "322x240"}, 322, 240, 24},
      {{"--source", "face", "--format", "gray8", "--resolution", "322x240"}, 322, 240, 8},
      {{"--source", "face", "--format", "gray8", "--resolution", "4"}, 320, 240, 8},
      {{"--source", "face", "--format", "jpeg", "--resolution", "800x600"}, 800, 600, 0, ".jpg"},
      {{"--format", "jpeg"}, 2560, 720, 0, ".jpg"},
      {{"--source", "face", "--format", "jpeg", "--resolution", "8x8"}, 8, 8, 0, ".jpg"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = files_ / ("still" + std::to_string(n++) + c.ending);
    std::vector<std::string> args = {"capture", "-o", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(path);
    const talctltest::Run run = Talctl(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "saved " + path + "\n");
    if (std::string(c.ending) == ".png" || std::string(c.ending) == ".PNG") {
      const testsupport::GreyImage png = testsupport::DecodePngFile(path);
      ASSERT_TRUE(png.valid);
      EXPECT_EQ(png.width, c.width);
      EXPECT_EQ(png.height, c.height);
      EXPECT_EQ(png.components * 8, c.bitCount);
      EXPECT_GT(Filled(png.rows), 0.5);
    } else if (c.bitCount != 0) {
      const testsupport::Bmp bmp = testsupport::ReadBmp(path);
      ASSERT_TRUE(bmp.valid);
      EXPECT_EQ(bmp.width, c.width);
      EXPECT_EQ(bmp.height, c.height);
      EXPECT_EQ(bmp.bitCount, c.bitCount);
      EXPECT_GT(Filled(bmp.pixels), 0.5);
    } else {
      const testsupport::DecodedJpeg jpeg = testsupport::DecodeJpegFile(path);
      ASSERT_TRUE(jpeg.valid);
      EXPECT_EQ(jpeg.width, c.width);
      EXPECT_EQ(jpeg.height, c.height);
    }
  }
}

TEST_F(StaticSubjectTest, CaptureReportsWhatTheCameraOrTheFolderRefuses) {
  const struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"capture", "-o", files_ / "missing/c.bmp"},
       "talctl: cannot write " + files_ / "missing/c.bmp" + ": path not found (system error 3)\n"},
      {{"capture", "-o", files_ / "missing/c.png"},
       "talctl: cannot write " + files_ / "missing/c.png" + ": path not found (system error 3)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 1]);
    const talctltest::Run run = Talctl(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(files_.Names().empty());
}

// A size no camera delivers is refused before any memory is taken for it (a jpeg room of
// 100000 x 100000, or a picture of 2147483647 x 2147483647, once ended the program), a size
// beyond the selected sensor once the camera has told its size, and an odd width, which the
// camera would cut to the even width below.
TEST_F(StaticSubjectTest, CaptureRefusesSizesTheCameraCannotDeliver) {
  const std::string anyCamera =
      "talctl: the camera delivers stills of at most 2560x1920 pixels, with an even width "
      "(talctl capture --help)\n";
  const std::string faceSensor =
      "talctl: the camera delivers stills of at most 1600x1200 pixels, with an even width "
      "(talctl capture --help)\n";
  const struct Case {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--format", "jpeg", "--resolution", "100000x100000"}, anyCamera},
      {{"--resolution", "2147483647x2147483647"}, anyCamera},
      {{"--resolution", "20000x20000"}, anyCamera},
      {{"--resolution", "4000x3000"}, anyCamera},
      {{"--source", "face", "--resolution", "262"}, faceSensor},  // the 2560-wide strip
      {{"--source", "face", "--resolution", "1920x1080"}, faceSensor},
      {{"--source", "face", "--resolution", "319x239"}, anyCamera},
      {{"--source", "face", "--format", "jpeg", "--resolution", "7x5"}, anyCamera},
  };
  for (const Case& c : cases) {
    const bool jpeg = std::find(c.options.begin(), c.options.end(), "jpeg") != c.options.end();
    std::vector<std::string> args = {"capture", "-o", files_ / (jpeg ? "a.jpg" : "a.bmp")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.options.back());
    const talctltest::Run run = Talctl(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(files_.Names().empty());
}

// An iris picture as the viewer saves it: 640 x 480, 8-bit, filled.
void ExpectIris(const std::string& path) {
  const testsupport::Bmp bmp = testsupport::ReadBmp(path);
  ASSERT_TRUE(bmp.valid) << path;
  EXPECT_EQ(bmp.width, 640);
  EXPECT_EQ(bmp.height, 480);
  EXPECT_EQ(bmp.bitCount, 8);
  EXPECT_GT(Filled(bmp.pixels), 0.9);
}

// Readiness on a steady subject usually comes within seconds; the time-out leaves room for a
// slow machine and is no measure of anything.
TEST_F(StaticSubjectTest, IrisSavesBothEyesAsTheViewerNamesThem) {
  const talctltest::Run run = Talctl({"iris", "--timeout", "90", "-o", files_.Path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> names = files_.Names();
  ASSERT_EQ(names.size(), 2u);
  const std::regex left(R"(Iris_\d{8}_\d{6}_Left\.bmp)"), right(R"(Iris_\d{8}_\d{6}_Right\.bmp)");
  EXPECT_TRUE(std::regex_match(names[0], left)) << names[0];
  EXPECT_TRUE(std::regex_match(names[1], right)) << names[1];
  // Output is not a terminal: no progress line, only the files and the quality figures.
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  EXPECT_EQ(lines[0], "saved " + files_ / names[1]);
  EXPECT_EQ(lines[1], "saved " + files_ / names[0]);
  EXPECT_TRUE(lines[2].starts_with("right eye: distance score ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("right eye quality: overall ")) << lines[3];
  EXPECT_TRUE(lines[4].starts_with("left  eye: distance score ")) << lines[4];
  EXPECT_TRUE(lines[5].starts_with("left  eye quality: overall ")) << lines[5];
  for (const std::string& name : names) ExpectIris(files_ / name);
}

// An earlier run in the same second left a left eye only: this run's eyes must not split
// between that set and a new one.
TEST_F(StaticSubjectTest, IrisKeepsBothEyesUnderOneStemOfTheirOwn) {
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> earlier;
  for (std::time_t second = now; second < now + 120; ++second) {
    std::tm local{};
    localtime_r(&second, &local);
    char name[64];
    std::strftime(name, sizeof name, "Iris_%Y%m%d_%H%M%S_Left.bmp", &local);
    std::ofstream(files_ / name);
    earlier.push_back(name);
  }
  const talctltest::Run run = Talctl({"iris", "--timeout", "90", "-o", files_.Path()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names = files_.Names();
  std::vector<std::string> added;
  std::set_difference(names.begin(), names.end(), earlier.begin(), earlier.end(),
                      std::back_inserter(added));
  ASSERT_EQ(added.size(), 2u);
  std::smatch left, right;
  ASSERT_TRUE(std::regex_match(added[0], left, std::regex(R"((Iris_\d{8}_\d{6}-2)_Left\.bmp)")))
      << added[0];
  ASSERT_TRUE(std::regex_match(added[1], right, std::regex(R"((.*)_Right\.bmp)"))) << added[1];
  EXPECT_EQ(left[1], right[1]);
}

TEST_F(StaticSubjectTest, IrisJsonNamesTheOneEyeAskedFor) {
  const talctltest::Run run =
      Talctl({"iris", "--eyes", "left", "--json", "--timeout", "90"}, files_.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json result = nlohmann::json::parse(run.out);
  ASSERT_EQ(result["eyes"].size(), 1u);
  const nlohmann::json& eye = result["eyes"][0];
  EXPECT_EQ(eye["eye"], "left");
  EXPECT_GT(eye["irisRadius"].get<int>(), eye["pupilRadius"].get<int>());
  EXPECT_GT(eye["pupilRadius"].get<int>(), 0);
  EXPECT_GE(eye["distanceScore"].get<int>(), 0);
  EXPECT_LE(eye["distanceScore"].get<int>(), 100);
  // Saved in the current folder under the viewer's name, the name given relative to it.
  const std::vector<std::string> names = files_.Names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(eye["file"], names[0]);
  EXPECT_TRUE(names[0].ends_with("_Left.bmp"));
  ExpectIris(files_ / names[0]);
}

TEST_F(PicturesTest, IrisTimesOutWithNobodyThere) {
  VcamProcess camera(dir_, {"--scenario", "absent"});
  const talctltest::Run run = Talctl({"iris", "--timeout", "2", "-o", files_.Path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "talctl: timed out after 2 s without the irises\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(files_.Names().empty());
}

TEST_F(StaticSubjectTest, StreamReportsThePreview) {
  const talctltest::Run run = Talctl({"stream", "--seconds", "1.2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_FALSE(lines.empty());
  const std::regex report(
      R"(t= *\d+\.\ds +\d+\.\d frames/s  mean level +\d+  distance +(\d+) mm  (ready|not ready) +button up)");
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, report)) << line;
    EXPECT_EQ(match[1], "300");  // the static subject stands at the nominal distance
  }
}

}  // namespace
