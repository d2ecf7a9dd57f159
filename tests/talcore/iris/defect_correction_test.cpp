// Defect repair on raw YUYV frames: planted defects in a smooth frame are restored exactly,
// the window's margins, Mirror and Invert, the table chosen by readout width, and lists that
// are empty, zoomed or corrupt.
#include "iris/defect_correction.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {

using talcore::ChannelConfig;
using talcore::CorrectDefects;
using talcore::kDefectListWords;

constexpr int kWidth = 64;
constexpr int kHeight = 24;
constexpr int kNotFound = 6;

struct Defect {
  uint16_t x, y;
};
struct DefectTable {
  uint16_t key;
  std::vector<Defect> defects;
};

class DefectCorrection : public testing::Test {
 protected:
  void SetUp() override {
    // A window of 64 x 24 at (32, 12) of a 128 x 48 readout; the ChannelConfig sits in a larger
    // buffer so that words just past its defect list can be filled with bait.
    channel_ = new (storage_) ChannelConfig{};
    channel_->WindowWidth = kWidth;
    channel_->WindowHeight = kHeight;
    channel_->SourceWidth = 128;
    channel_->SourceHeight = 48;
    channel_->AoiX = 32;
    channel_->AoiY = 12;
    channel_->Zoom = 1;
    // Every component linear in x and y: the interpolation from four pixels and two rows away
    // reproduces it exactly.
    smooth_.resize(kWidth * kHeight * 2);
    for (int y = 0; y < kHeight; ++y) {
      for (int pair = 0; pair < kWidth / 2; ++pair) {
        uint8_t* p = &smooth_[(y * kWidth / 2 + pair) * 4];
        p[0] = static_cast<uint8_t>(10 + 4 * pair + 3 * y);
        p[1] = static_cast<uint8_t>(40 + pair + y);
        p[2] = static_cast<uint8_t>(12 + 4 * pair + 3 * y);
        p[3] = static_cast<uint8_t>(200 - pair - y);
      }
    }
  }

  void SetList(std::initializer_list<DefectTable> tables) {
    std::vector<uint16_t> words{static_cast<uint16_t>(tables.size())};
    for (const DefectTable& table : tables) {
      words.push_back(table.key);
      words.push_back(static_cast<uint16_t>(table.defects.size()));
      for (Defect d : table.defects) words.insert(words.end(), {d.x, d.y});
    }
    std::copy(words.begin(), words.end(), channel_->DefectList);
  }

  // Sensor position of window pixel (dx, dy).
  Defect At(int dx, int dy) const {
    return {static_cast<uint16_t>(channel_->AoiX + dx), static_cast<uint16_t>(channel_->AoiY + dy)};
  }

  // The smooth frame with stuck luminance at the given window pixels.
  std::vector<uint8_t> Planted(std::initializer_list<std::pair<int, int>> pixels) const {
    std::vector<uint8_t> frame = smooth_;
    for (auto [dx, dy] : pixels) frame[(dy * kWidth + dx) * 2] ^= 0xFF;
    return frame;
  }

  // On a random frame, CorrectDefects must rewrite exactly the patches of these window pixels:
  // unlike a smooth frame, this shows a patch placed one pixel off.
  void ExpectPatchesAt(std::initializer_list<std::pair<int, int>> pixels) const {
    std::mt19937 random(3);
    std::vector<uint8_t> frame(kWidth * kHeight * 2);
    for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
    auto expected = frame;
    for (auto [dx, dy] : pixels) talcore::CorrectPixel(*channel_, expected.data(), dx, dy);
    EXPECT_EQ(CorrectDefects(*channel_, frame.data()), 0);
    EXPECT_EQ(frame, expected);
  }

  alignas(ChannelConfig) unsigned char storage_[sizeof(ChannelConfig) + 64] = {};
  ChannelConfig* channel_ = nullptr;
  std::vector<uint8_t> smooth_;
};

TEST_F(DefectCorrection, PlantedDefectsAreRestored) {
  SetList({{128, {At(10, 6), At(31, 12), At(50, 18), At(5, 4), At(40, 20)}}});
  auto frame = Planted({{10, 6}, {31, 12}, {50, 18}, {5, 4}, {40, 20}});
  EXPECT_EQ(CorrectDefects(*channel_, frame.data()), 0);
  EXPECT_EQ(frame, smooth_);
  ExpectPatchesAt({{10, 6}, {31, 12}, {50, 18}, {5, 4}, {40, 20}});
}

TEST_F(DefectCorrection, OnlyThePatchIsRewritten) {
  std::mt19937 random(7);
  std::vector<uint8_t> frame(kWidth * kHeight * 2);
  for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
  const auto before = frame;
  SetList({{128, {At(20, 9)}}});
  ASSERT_EQ(CorrectDefects(*channel_, frame.data()), 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int byte = 0; byte < kWidth * 2; ++byte) {
      const bool inPatch = y >= 8 && y <= 10 && byte >= 2 * 20 - 2 && byte < 2 * 20 + 4;
      if (!inPatch) {
        ASSERT_EQ(frame[y * kWidth * 2 + byte], before[y * kWidth * 2 + byte]) << y << ", " << byte;
      }
    }
  }
}

TEST_F(DefectCorrection, PatchRowsAreRepairedCentreThenAboveThenBelow) {
  // Only one byte is set, two rows below the defect's upper row: the row above reads it before
  // the row below is repaired, and the row below then reads the repaired row above.
  std::vector<uint8_t> frame(kWidth * kHeight * 2, 0);
  const int dx = 20, dy = 10;
  const auto at = [&](int row) -> uint8_t& { return frame[row * kWidth * 2 + 2 * dx]; };
  at(dy + 1) = 200;
  talcore::CorrectPixel(*channel_, frame.data(), dx, dy);
  EXPECT_EQ(at(dy - 1), 50);  // (0 + 0 + 200 + 0) / 4
  EXPECT_EQ(at(dy + 1), 12);  // (0 + 0 + 0 + 50) / 4, truncated
  EXPECT_EQ(at(dy), 0);
}

TEST_F(DefectCorrection, MarginsOfTheWindow) {
  struct Case {
    int dx, dy;
    bool repaired;
  } cases[] = {
      {4, 10, false},  {5, 10, true}, {kWidth - 5, 10, true},  {kWidth - 4, 10, false},
      {20, 3, false},  {20, 4, true}, {20, kHeight - 4, true}, {20, kHeight - 3, false},
      {-1, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window pixel " << c.dx << ", " << c.dy);
    SetList({{128, {At(c.dx, c.dy)}}});
    auto frame = smooth_;
    const size_t stuck = static_cast<size_t>(c.dy * kWidth + c.dx) * 2;
    if (c.dx >= 0) frame[stuck] ^= 0xFF;
    const auto planted = frame;
    EXPECT_EQ(CorrectDefects(*channel_, frame.data()), 0);
    if (c.repaired) {
      // At the right margin the right neighbour's +8 reads wrap into the next row, so only the
      // defect itself is compared.
      EXPECT_EQ(frame[stuck], smooth_[stuck]);
    } else {
      EXPECT_EQ(frame, planted);
    }
  }
}

TEST_F(DefectCorrection, MirrorAndInvertMapSensorPositions) {
  channel_->Mirror = 1;
  channel_->Invert = 1;
  const Defect window = At(12, 7);
  SetList(
      {{128,
        {{static_cast<uint16_t>(128 - 1 - window.x), static_cast<uint16_t>(48 - 1 - window.y)}}}});
  ExpectPatchesAt({{12, 7}});

  // Mirrored, entry x = 0 is the last column of a 41-wide readout: window column 40 from 0.
  channel_->Invert = 0;
  channel_->SourceWidth = 41;
  channel_->AoiX = 0;
  SetList({{41, {{0, At(0, 7).y}}}});
  ExpectPatchesAt({{40, 7}});
}

TEST_F(DefectCorrection, TableIsChosenByReadoutWidth) {
  channel_->SourceWidth = 2560;
  channel_->SourceHeight = 1920;
  channel_->AoiX = 640;
  channel_->AoiY = 600;
  SetList({{1280, {At(10, 6)}}, {2560, {At(30, 12)}}});
  auto frame = Planted({{10, 6}, {30, 12}});
  EXPECT_EQ(CorrectDefects(*channel_, frame.data()), 0);
  EXPECT_EQ(frame, Planted({{10, 6}}));  // only the 2560 table's defect is repaired

  channel_->SourceWidth = 1920;
  frame = Planted({{10, 6}});
  EXPECT_EQ(CorrectDefects(*channel_, frame.data()), kNotFound);
  EXPECT_EQ(frame, Planted({{10, 6}}));
}

TEST_F(DefectCorrection, EmptyListAndZoomedReadoutsLeaveFramesAlone) {
  auto frame = Planted({{10, 6}});
  const auto planted = frame;
  EXPECT_EQ(CorrectDefects(*channel_, frame.data()), 0);  // N = 0
  EXPECT_EQ(frame, planted);

  SetList({{128, {At(10, 6)}}});
  channel_->Zoom = 2;
  EXPECT_EQ(CorrectDefects(*channel_, frame.data()), 0);
  EXPECT_EQ(frame, planted);
}

TEST_F(DefectCorrection, ListsRunningPastTheirWordsAreNotFollowed) {
  // Bait past the end of the list: a defect inside the window, which a walk that reads beyond
  // the 2044 words would repair.
  const Defect bait = At(10, 6);
  unsigned char* past = storage_ + offsetof(ChannelConfig, DefectList) + 2 * kDefectListWords;
  const uint16_t baitWords[] = {1, bait.x, bait.y, bait.x, bait.y};
  std::memcpy(past, baitWords, sizeof baitWords);
  uint16_t* list = channel_->DefectList;

  struct Case {
    const char* what;
    std::vector<std::pair<int, uint16_t>> words;  // index, value
  } cases[] = {
      {"one table with more entries than words", {{0, 1}, {1, 128}, {2, 1022}}},
      {"second header on the last word", {{0, 2}, {1, 999}, {2, 1020}, {2043, 128}}},
      {"last entry half outside",
       {{0, 2}, {1, 999}, {2, 1019}, {2041, 128}, {2042, 1}, {2043, bait.x}}},
      {"a count of tables no list can hold", {{0, 65535}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(list, list + kDefectListWords, 0);
    for (auto [index, value] : c.words) list[index] = value;
    auto frame = Planted({{10, 6}});
    const auto planted = frame;
    EXPECT_EQ(CorrectDefects(*channel_, frame.data()), kNotFound);
    EXPECT_EQ(frame, planted);
  }
}

}  // namespace
