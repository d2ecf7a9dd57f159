// talctl iris --record and talctl record against a real virtual camera: the record written
// beside the BMPs under their stem, read back, its images extracted and decoded to the BMPs'
// pixels; and malformed records refused with exit status 2 and one line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "image_files.h"
#include "record_image_files.h"
#include "records/iris_record.h"
#include "talctl_run.h"
#include "test_records.h"
#include "vcam_process.h"

namespace {

using talctltest::Lines;
using talctltest::RawRecord;
using talctltest::Talctl;
using talctltest::TempFolder;
using talctltest::WriteBytes;

class IrisRecordTest : public ::testing::Test {
 protected:
  testsupport::DeviceDir dir_;
  testsupport::VcamProcess camera_{dir_, {"--scenario", "static"}};
  TempFolder files_;
};

// The BMP's rows top-down, as a record holds them.
std::vector<uint8_t> TopDown(const testsupport::Bmp& bmp) {
  // Holds for 8-bit pictures only: a row is taken as `width` bytes, with no padding between rows.
  std::vector<uint8_t> rows;
  // The last stored row is the top one. At 640 x 480 the first copy starts at byte 479 * 640 =
  // 306560 and the last at byte 0.
  for (int y = bmp.height - 1; y >= 0; --y) {
    const auto row = bmp.pixels.begin() + static_cast<ptrdiff_t>(y) * bmp.width;
    rows.insert(rows.end(), row, row + bmp.width);
  }
  return rows;
}

// Readiness on a steady subject usually comes within seconds; the time-out leaves room for a
// slow machine and is no measure of anything.
TEST_F(IrisRecordTest, IrisWritesTheRecordBesideItsBmpsAndRecordExtractsTheirPixels) {
  const talctltest::Run run = Talctl({"iris", "--record", "--timeout", "90", "-o", files_.Path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 3u) << run.out;
  // The match keeps iterators into lines[0], so `lines` must outlive it unchanged. Group 1 is the
  // path up to "_Right.bmp", folder included, from which the names of the record and both BMPs are
  // built.
  std::smatch stamp;
  ASSERT_TRUE(std::regex_match(lines[0], stamp, std::regex(R"(saved (.*)_Right\.bmp)")));
  EXPECT_EQ(lines[2], "saved " + stamp[1].str() + ".iir") << "the BMPs' stem";
  EXPECT_NE(run.out.find("right eye quality: overall "), std::string::npos) << run.out;

  const talctltest::Run read = Talctl(
      {"record", stamp[1].str() + ".iir", "--json", "--extract", files_ / ""}, files_.Path());
  ASSERT_EQ(read.status, 0) << read.err;
  const nlohmann::json record = nlohmann::json::parse(read.out);
  EXPECT_EQ(record["eyes"], 2);
  ASSERT_EQ(record["representations"].size(), 2u);
  ASSERT_EQ(record["extracted"].size(), 2u);
  // The right eye comes first in "representations" and "extracted" alike, so one index picks the
  // same eye in both and in the BMP's name.
  const char* sides[] = {"Right", "Left"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(sides[i]);
    const nlohmann::json& r = record["representations"][i];
    EXPECT_EQ(r["eye"], i == 0 ? "right" : "left");
    EXPECT_EQ(r["imageType"], "vga");
    EXPECT_EQ(r["imageFormat"], "jp2");
    EXPECT_GT(r["range"].get<int>(), 200);
    const testsupport::Bmp bmp = testsupport::ReadBmp(stamp[1].str() + "_" + sides[i] + ".bmp");
    const testsupport::GreyImage image =
        testsupport::DecodeJp2File(record["extracted"][i].get<std::string>());
    ASSERT_TRUE(bmp.valid && image.valid);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    // Exact equality means the JP2 image may lose nothing. EXPECT_TRUE on the comparison keeps a
    // mismatch from printing two vectors of 307200 bytes.
    EXPECT_TRUE(image.rows == TopDown(bmp)) << "not the BMP's pixels";
  }
}

TEST_F(IrisRecordTest, IrisJsonCarriesTheRecordAndEveryFigureOfTheOneEyeAskedFor) {
  const talctltest::Run run =
      Talctl({"iris", "--eyes", "left", "--json", "--record", "--record-type", "cropped",
              "--record-format", "png", "--timeout", "90", "-o", files_.Path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json result = nlohmann::json::parse(run.out);
  ASSERT_EQ(result["eyes"].size(), 1u);
  const nlohmann::json& quality = result["eyes"][0]["quality"];
  // Presence is tested with contains() because operator[] on a const json object is undefined for
  // a missing key.
  for (const char* key : {"usableArea", "irisScleraContrast", "irisPupilContrast",
                          "pupilCircularity", "greyScaleBits", "irisRadius", "pupilDilation",
                          "concentricity", "marginAdequacy", "sharpness", "overall"})
    EXPECT_TRUE(quality.contains(key)) << key;
  EXPECT_EQ(quality["measured"], true);

  const std::string path = result["record"];
  // The folder's path holds only letters, digits, slashes and hyphens, so it can stand in the
  // pattern unescaped.
  EXPECT_TRUE(std::regex_match(path, std::regex(files_.Path() + R"(/Iris_\d{8}_\d{6}\.iir)")))
      << path;
  const talctltest::Run read = Talctl({"record", path, "--json"});
  ASSERT_EQ(read.status, 0) << read.err;
  const nlohmann::json record = nlohmann::json::parse(read.out);
  EXPECT_EQ(record["eyes"], 1);
  ASSERT_EQ(record["representations"].size(), 1u);
  const nlohmann::json& r = record["representations"][0];
  EXPECT_EQ(r["eye"], "left");
  EXPECT_EQ(r["imageType"], "cropped");
  EXPECT_EQ(r["imageFormat"], "png");
  // Ties the two outputs together: the score read back from the file must equal the overall figure
  // the capture reported.
  EXPECT_EQ(r["quality"][0]["score"], quality["overall"]);
}

// The record's header, claiming `length` bytes, with one representation.
std::vector<uint8_t> Header(uint32_t length, uint8_t certification = 0) {
  return {'I',
          'I',
          'R',
          0,
          '0',
          '2',
          '0',
          0,
          static_cast<uint8_t>(length >> 24),
          static_cast<uint8_t>(length >> 16),
          static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length),
          0,
          1,
          certification,
          1};
}

// Whatever it is given, talctl record reads no more than a record's header claims, within a
// bound, and refuses what is no record with exit status 2 and one line naming it.
TEST(RecordCommand, RefusesWhatIsNoRecordWithOneLine) {
  TempFolder files;
  const std::vector<uint8_t> bytes =
      capture::EncodeIrisRecord(RawRecord({{1, capture::kEyeLabelRight, 4}}));
  const std::vector<uint8_t> noImage =
      capture::EncodeIrisRecord(RawRecord({{1, capture::kEyeLabelRight, 0}}));
  std::vector<uint8_t> certified = bytes;
  certified[14] = 1;

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not an iris record"},
      {"a BMP", {'B', 'M', 0, 0}, "not an iris record"},
      {"cut short", {bytes.begin(), bytes.end() - 1}, "the record claims"},
      {"trailing byte",
       [&] {
         std::vector<uint8_t> b = bytes;
         b.push_back(0);
         return b;
       }(),
       "the record claims"},
      {"an empty image", noImage, "representation 1 holds no image"},
      {"certified", certified, "the record's certification flag is 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = files / "bad.iir";
    WriteBytes(path, c.bytes);
    const talctltest::Run run = Talctl({"record", path, "--extract", files.Path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("talctl: " + path + ": " + c.reason)) << run.err;
  }

  // A 3 GB file (sparse: it takes no room) whose header claims all of it, a folder, a device
  // that never ends, a pipe nobody writes to, and no file at all.
  const std::string huge = files / "huge.iir";
  WriteBytes(huge, Header(3u << 30));
  std::filesystem::resize_file(huge, 3ull << 30);
  ASSERT_EQ(mkfifo((files / "pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* reason;
  } inputs[] = {
      {huge, "the record claims 3221225472 bytes, more than the 67108864 a record may have"},
      {files.Path(), "a folder, not a record file"},
      {"/dev/zero", "not a regular file"},
      {files / "pipe", "not a regular file"},
      {files / "missing.iir", "cannot read it: No such file or directory"},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.path);
    const talctltest::Run run = Talctl({"record", input.path, "--json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err).size(), 1u);
    EXPECT_TRUE(run.err.starts_with("talctl: " + input.path + ": " + input.reason)) << run.err;
  }
  const std::string path = files / "good.iir";
  WriteBytes(path, bytes);
  const talctltest::Run run = Talctl({"record", path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("representation 1: right eye"), std::string::npos) << run.out;
}

// Records from other systems use codes that this one never writes: each is named.
TEST(RecordCommand, NamesEveryCodeOfTheFormat) {
  TempFolder files;
  capture::IrisRecord record =
      RawRecord({{1, capture::kEyeUnknown, 2}, {2, capture::kEyeLabelLeft, 2}});
  record.representations[0].imageType = 7;
  record.representations[0].properties = 0x86;  // flipped, base, lossy
  record.representations[1].imageType = 1;
  WriteBytes(files / "other.iir", capture::EncodeIrisRecord(record));

  const talctltest::Run text = Talctl({"record", files / "other.iir"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  ASSERT_EQ(lines.size(), 7u) << text.out;
  EXPECT_TRUE(lines[1].starts_with("representation 1: undefined eye")) << lines[1];
  EXPECT_EQ(lines[2],
            "  image: cropped and masked, raw, 2x1, 8 bits, 2 bytes, properties 0x86 (horizontal "
            "flipped, vertical base, lossy)");
  EXPECT_EQ(lines[5],
            "  image: uncropped, raw, 2x1, 8 bits, 2 bytes, properties 0x45 (horizontal base, "
            "vertical base, lossless or none)");

  const talctltest::Run json = Talctl({"record", files / "other.iir", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json r = nlohmann::json::parse(json.out)["representations"][0];
  EXPECT_EQ(r["eye"], "undefined");
  EXPECT_EQ(r["imageType"], "cropped and masked");
  EXPECT_EQ(r["horizontalOrientation"], "flipped");
  EXPECT_EQ(r["verticalOrientation"], "base");
  EXPECT_EQ(r["compressionHistory"], "lossy");
}

// Two representations may carry the same number and eye; each image gets a name of its own.
// A name already taken by something that is not this user's file stops the extraction before
// anything is written, and nothing is ever written through a link.
TEST(RecordCommand, ExtractsEveryImageUnderItsOwnNameAndNeverThroughALink) {
  TempFolder files, out;
  WriteBytes(files / "r.iir",
             capture::EncodeIrisRecord(
                 RawRecord({{1, capture::kEyeLabelRight, 3}, {1, capture::kEyeLabelRight, 5}})));
  const talctltest::Run run = Talctl({"record", files / "r.iir", "--extract", out.Path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(out.Names(), (std::vector<std::string>{"r_1_right.raw", "r_2_right.raw"}));
  EXPECT_EQ(testsupport::ReadWholeFile(out / "r_2_right.raw").size(), 5u);

  const std::vector<uint8_t> outside = {'k', 'e', 'e', 'p'};
  WriteBytes(files / "outside", outside);
  const struct Case {
    const char* what;
    void (*make)(const std::string& name, const std::string& target);
    const char* occupant;
  } cases[] = {
      {"a link",
       [](const std::string& name, const std::string& target) {
         std::filesystem::create_symlink(target, name);
       },
       "a symbolic link"},
      {"a folder",
       [](const std::string& name, const std::string&) { std::filesystem::create_directory(name); },
       "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder into;
    c.make(into / "r_2_right.raw", files / "outside");
    const talctltest::Run refused = Talctl({"record", files / "r.iir", "--extract", into.Path()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(Lines(refused.err),
              std::vector<std::string>{"talctl: " + (into / "r_2_right.raw") + " is " + c.occupant +
                                       "; nothing extracted"});
    EXPECT_EQ(into.Names(), std::vector<std::string>{"r_2_right.raw"});
    EXPECT_EQ(testsupport::ReadWholeFile(files / "outside"), outside);
  }
}

}  // namespace
