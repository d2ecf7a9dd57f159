// talctl's files on a full disk, made by a preloaded write() that runs out of room: a record, an
// iris picture or an extracted image that does not fit leaves no part of itself and no
// temporary behind, an older file under its name stays as it was, and the first failure is
// reported in the words and with the code the library gives a full disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "image_files.h"
#include "talctl_run.h"
#include "test_records.h"
#include "vcam_process.h"

namespace {

using talctltest::Lines;
using talctltest::RawRecord;
using talctltest::Talctl;
using talctltest::TempFolder;
using talctltest::WriteBytes;

constexpr size_t kIrisBmpBytes = 14 + 1064 + 640 * 480;

talctltest::EnvironmentChanges FullDiskAfter(size_t bytes) {
  return {{"LD_PRELOAD", WRITE_FAULT_PRELOAD}, {"WRITE_FAULT_BYTES", std::to_string(bytes)}};
}

std::string DiskFullLine(const std::string& path) {
  return "talctl: cannot write " + path + ": disk full (system error 112)";
}

TEST(FullDisk, ExtractingKeepsTheOlderImageAndNoPartOfTheNewOne) {
  TempFolder files, out;
  WriteBytes(files / "r.iir",
             capture::EncodeIrisRecord(RawRecord(
                 {{1, capture::kEyeLabelRight, 4000}, {2, capture::kEyeLabelLeft, 4000}})));
  const std::vector<uint8_t> older = {'o', 'l', 'd'};
  WriteBytes(out / "r_2_left.raw", older);

  const talctltest::Run run =
      Talctl({"record", files / "r.iir", "--extract", out.Path()}, "", FullDiskAfter(6000));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "saved " + (out / "r_1_right.raw") + "\n");
  EXPECT_EQ(Lines(run.err), std::vector<std::string>{DiskFullLine(out / "r_2_left.raw")});
  EXPECT_EQ(out.Names(), (std::vector<std::string>{"r_1_right.raw", "r_2_left.raw"}));
  EXPECT_EQ(testsupport::ReadWholeFile(out / "r_2_left.raw"), older);
  EXPECT_EQ(testsupport::ReadWholeFile(out / "r_1_right.raw").size(), 4000u);
}

// The disk fills up in the record, then in the second picture: either way the files that fit
// are whole, the one that did not is not there at all, and it is the one reported.
TEST(FullDisk, IrisReportsTheFirstFileThatDidNotFit) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera{dir, {"--scenario", "static"}};
  const struct Case {
    const char* what;
    size_t room;
    size_t bmps;  // pictures written whole
  } cases[] = {
      {"in the record", 2 * kIrisBmpBytes + 60000, 2},
      {"in the second picture", kIrisBmpBytes + 60000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder files;
    const talctltest::Run run = Talctl({"iris", "--record", "--timeout", "90", "-o", files.Path()},
                                       "", FullDiskAfter(c.room));
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> saved = Lines(run.out);
    ASSERT_EQ(saved.size(), c.bmps) << run.out;
    std::smatch stamp;
    ASSERT_TRUE(std::regex_match(saved[0], stamp, std::regex(R"(saved (.*)_Right\.bmp)")));
    const std::string missing = stamp[1].str() + (c.bmps == 2 ? ".iir" : "_Left.bmp");
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{DiskFullLine(missing)});
    std::vector<std::string> names;
    for (const std::string& line : saved) names.push_back(line.substr(line.rfind('/') + 1));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(files.Names(), names) << "a part of a file, or a temporary, was left";
    for (const std::string& name : names) EXPECT_TRUE(testsupport::ReadBmp(files / name).valid);
  }
}

}  // namespace
