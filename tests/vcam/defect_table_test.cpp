// The defect tables as a host reads them through the indirect registers, and the stuck
// pixels that raw frames carry where those tables say.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "vcam_client.h"
#include "vcam_process.h"

namespace {

using testsupport::DeviceDir;
using testsupport::VcamProcess;
using vcamtest::Host;
using vcamtest::VcamClient;
using vcamtest::Window;

using Pixel = std::pair<int, int>;                 // x, y
using Tables = std::map<int, std::vector<Pixel>>;  // readout width -> entries

// The memory read a host makes when it selects a channel: address, read command, then
// one register read per word.
std::vector<uint16_t> ReadMemory(VcamClient& control, uint16_t address, size_t words) {
  // Register 64 selects the target and 65 carries the value: 9 takes the address, 10 the command,
  // 11 gives the data. The chain stops at the first refused write and returns nothing; a refused
  // word ends the list early, so a short result means failure. Target 11 stays selected, so
  // callers can go on reading register 65 from where this stopped, and a call with zero words just
  // rewinds to the address.
  std::vector<uint16_t> out;
  const bool started = control.WriteRegister(64, 9) && control.WriteRegister(65, address) &&
                       control.WriteRegister(64, 10) && control.WriteRegister(65, 2) &&
                       control.WriteRegister(64, 11);
  if (!started) return out;
  for (size_t i = 0; i < words; ++i) {
    const auto word = control.ReadRegister(65);
    if (!word) break;
    out.push_back(*word);
  }
  return out;
}

// Header, then the list; fails the test on a malformed table.
Tables ReadTables(VcamClient& control, uint16_t address) {
  const std::vector<uint16_t> header = ReadMemory(control, address, 4);
  // The fourth word is compared with itself, so only the first three are checked here. at(3)
  // throws if the header came back short.
  EXPECT_EQ(header, (std::vector<uint16_t>{0x4450, 0x4354, 0x0100, header.at(3)}));
  const size_t n = header.at(3);
  EXPECT_LE(n, 2044u);
  // Continue where the header ended: the read pointer has advanced past it.
  std::vector<uint16_t> list;
  // A refused read is stored as 0xDEAD, which keeps the list n words long and the later positions
  // aligned.
  for (size_t i = 0; i < n; ++i) list.push_back(control.ReadRegister(65).value_or(0xDEAD));
  Tables tables;
  // Word 0 is the number of tables; each table is then its width, its entry count m and m pairs of
  // x and y. One table of width 640 with two entries takes 1 + 2 + 4 = 7 words, so at ends at 7
  // and must equal n. at() throws if a count runs past the list. A table with m = 0 leaves no key
  // in the map.
  size_t at = 1;
  for (uint16_t t = 0; t < list.at(0); ++t) {
    const int width = list.at(at);
    const size_t m = list.at(at + 1);
    at += 2;
    for (size_t e = 0; e < m; ++e, at += 2) tables[width].push_back({list.at(at), list.at(at + 1)});
  }
  EXPECT_EQ(at, n) << "the tables fill the list exactly";
  return tables;
}

std::set<Pixel> Binned(const std::vector<Pixel>& pixels, int factor) {
  std::set<Pixel> out;
  // Integer division gives the binned pixel that covers each defect, and the set merges those that
  // meet: with factor 2, (4,6) and (5,7) both become (2,3).
  for (auto [x, y] : pixels) out.insert({x / factor, y / factor});
  return out;
}

TEST(DefectTable, TablesPerReadoutWidthConsistentWithBinning) {
  DeviceDir dir;
  VcamProcess vcam(dir);
  Host host;
  ASSERT_TRUE(host.Open(vcam.SocketPath()));
  struct Case {
    uint16_t address;
    int width, height;
  } cases[] = {{0x0200, 2560, 1920}, {0x1200, 1600, 1200}};
  for (const Case& c : cases) {
    const Tables tables = ReadTables(host.control, c.address);
    // Three keys are expected, such as 2560, 1280 and 640, and each needs at least one entry,
    // because ReadTables creates a key only when it stores a pixel.
    ASSERT_EQ(tables.size(), 3u);
    const std::vector<Pixel>& full = tables.at(c.width);
    EXPECT_FALSE(full.empty());
    for (int factor : {1, 2, 4}) {
      const std::vector<Pixel>& table = tables.at(c.width / factor);
      for (auto [x, y] : table) {
        EXPECT_LT(x, c.width / factor);
        EXPECT_LT(y, c.height / factor);
      }
      // Comparing as sets ignores the order of the entries and any repeats within a table.
      EXPECT_EQ(std::set<Pixel>(table.begin(), table.end()), Binned(full, factor))
          << "width " << c.width / factor;
    }
  }
}

TEST(DefectTable, BlockReadThroughIndirectDataGivesTheSameWords) {
  DeviceDir dir;
  VcamProcess vcam(dir);
  Host host;
  ASSERT_TRUE(host.Open(vcam.SocketPath()));
  const std::vector<uint16_t> words = ReadMemory(host.control, 0x0200, 12);
  // The first read moved the pointer on by twelve words. This call rewinds it and leaves the data
  // register selected for the block request, whose 24 bytes are the same twelve words, low byte
  // first.
  ReadMemory(host.control, 0x0200, 0);
  const auto reply = host.control.Control(0xC0, 0x61, 0, 65, 24);
  ASSERT_EQ(reply.result, 0);
  ASSERT_EQ(reply.data.size(), 24u);
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(reply.data[2 * i] | reply.data[2 * i + 1] << 8, words[i]) << i;
  }
}

TEST(DefectTable, NoneAndCorruptVariants) {
  DeviceDir dir;
  VcamProcess none(dir, {"--defects", "none"}, "none");
  VcamProcess corrupt(dir, {"--defects", "corrupt"}, "corrupt");
  Host a, b;
  ASSERT_TRUE(a.Open(none.SocketPath()));
  ASSERT_TRUE(b.Open(corrupt.SocketPath()));
  EXPECT_EQ(ReadMemory(a.control, 0x0200, 4), (std::vector<uint16_t>{0x4450, 0x4354, 0x0100, 0}));
  const std::vector<uint16_t> broken = ReadMemory(b.control, 0x1200, 4);
  ASSERT_EQ(broken.size(), 4u);
  EXPECT_GT(broken[3], 2044) << "a host must refuse this table";
}

// Two cameras of the same seed see the same scene; the pixels in which the frames of the
// one with defects differ from the perfect one are exactly the listed defects, mapped
// through binning, mirror, flip and the window offset.
TEST(DefectTable, RawFramesCarryTheListedDefectsWhereTheReadoutPutsThem) {
  DeviceDir dir;
  const std::vector<std::string> common = {"--seed", "5", "--link-rate", "unlimited"};
  std::vector<std::string> withArgs = common, withoutArgs = common;
  withoutArgs.insert(withoutArgs.end(), {"--defects", "none"});
  VcamProcess defective(dir, withArgs, "defective");
  VcamProcess perfect(dir, withoutArgs, "perfect");
  Host a, b;
  ASSERT_TRUE(a.Open(defective.SocketPath()));
  ASSERT_TRUE(b.Open(perfect.SocketPath()));
  const Tables iris = ReadTables(a.control, 0x0200);
  const Tables face = ReadTables(a.control, 0x1200);

  struct Case {
    const char* what;
    uint16_t channel;
    Window window;
  } cases[] = {
      {"binned by four", 0, {640, 480, 640, 480}},
      {"mirrored window", 0, {640, 480, 320, 240, 160, 120, false, true}},
      {"flipped and mirrored zoom", 0, {1280, 960, 640, 480, 320, 240, true, true}},
      {"full-resolution strip", 0, {2560, 1920, 2560, 720, 0, 600}},
      {"face camera binned by two", 1, {800, 600, 800, 600, 0, 0, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Window& w = c.window;
    std::set<Pixel> expected;
    // The table for the programmed source width already holds binned coordinates, so only mirror,
    // flip and offset remain to be applied.
    for (auto [x, y] : (c.channel == 0 ? iris : face).at(w.sourceWidth)) {
      // Mirroring works on the whole source line before the window offset is subtracted. With
      // width 640, mirror on and offset 160, x = 400 becomes 639 - 400 = 239 and then 79.
      // Subtracting the offset first would give another pixel.
      const int wx = (w.mirror ? w.sourceWidth - 1 - x : x) - w.aoiX;
      const int wy = (w.flip ? w.sourceHeight - 1 - y : y) - w.aoiY;
      if (wx >= 0 && wy >= 0 && wx < w.windowWidth && wy < w.windowHeight) {
        expected.insert({wx, wy});
      }
    }
    // With no defect inside the window the checks below would prove nothing.
    ASSERT_FALSE(expected.empty());

    std::vector<uint8_t> frames[2];
    Host* hosts[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(hosts[i]->control.WriteRegister(38, c.channel));
      ASSERT_TRUE(hosts[i]->Program(w));
      frames[i] = hosts[i]->Still(w.windowWidth * w.windowHeight * 2);
      ASSERT_EQ(frames[i].size(), size_t{w.windowWidth} * w.windowHeight * 2);
    }
    for (size_t i = 0; i < frames[0].size(); ++i) {
      if (frames[0][i] == frames[1][i]) continue;
      // Each pixel takes two bytes, luma first. In a 640-wide window byte 1283 belongs to pixel
      // 641, which is x = 1, y = 1, and being odd it is chroma, which defects must not touch.
      const Pixel p{static_cast<int>(i / 2 % w.windowWidth),
                    static_cast<int>(i / 2 / w.windowWidth)};
      EXPECT_EQ(i % 2, 0u) << "chroma changed at " << p.first << "," << p.second;
      EXPECT_TRUE(expected.count(p)) << "unlisted difference at " << p.first << "," << p.second;
    }
    // The loop above finds differences that are not listed; this one finds listed defects that are
    // missing from the frame. A stuck pixel reads either 0 or 255.
    for (auto [x, y] : expected) {
      const uint8_t luma = frames[0][(static_cast<size_t>(y) * w.windowWidth + x) * 2];
      EXPECT_TRUE(luma == 0 || luma == 255) << "defect at " << x << "," << y << " is " << +luma;
    }
  }
}

}  // namespace
