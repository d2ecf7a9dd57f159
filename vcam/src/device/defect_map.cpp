// Defect placement keeps defects apart (at least kMinSpacing sensor pixels in either
// direction), so that each stays an isolated pixel in every binned readout and the host's
// interpolation from four columns away never reads another defect.
#include "device/defect_map.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace vcam::device {
namespace {

// Two defects may share a column or a row as long as they are 48 apart the other way; after
// binning by 4 that gap is still 12 pixels.
constexpr int kMinSpacing = 48;
// The density gives 2560 x 1920 / 120000 = 40 defects and 1600 x 1200 / 120000 = 16, before the
// clamp to 4..60.
constexpr int kPixelsPerDefect = 120000;
constexpr int kMinDefects = 4;
constexpr int kMaxDefects = 60;
// Largest factor first, so Generate appends its tables in ascending width, the order that tables_
// promises.
constexpr int kBinnings[] = {4, 2, 1};
constexpr uint8_t kStuckDark = 0;
constexpr uint8_t kStuckBright = 255;
constexpr uint16_t kCorruptCount = 2048;  // more data words than any host accepts

// A clash needs both distances below the minimum. An empty list passes, so the first candidate is
// accepted.
bool FarFromAll(const std::vector<DefectPixel>& placed, int x, int y) {
  return std::none_of(placed.begin(), placed.end(), [&](const DefectPixel& p) {
    return std::abs(p.x - x) < kMinSpacing && std::abs(p.y - y) < kMinSpacing;
  });
}

}  // namespace

DefectMap DefectMap::Generate(SensorSize sensor, uint64_t seed) {
  DefectMap map;
  const auto wanted = static_cast<int>(std::clamp<int64_t>(
      int64_t{sensor.width} * sensor.height / kPixelsPerDefect, kMinDefects, kMaxDefects));
  // Mixing in the width gives sensors of different widths their own sequence from one seed. The
  // order of the draws below is part of the result: an extra or moved rng() call changes the
  // defects of every seed.
  std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(sensor.width));
  std::vector<DefectPixel> full;
  // The attempt limit ends the loop on a sensor too small to hold the wanted number at this
  // spacing; the map then has fewer defects, possibly below kMinDefects.
  for (int attempt = 0; attempt < wanted * 50 && static_cast<int>(full.size()) < wanted;
       ++attempt) {
    const int x = static_cast<int>(rng() % static_cast<uint64_t>(sensor.width));
    const int y = static_cast<int>(rng() % static_cast<uint64_t>(sensor.height));
    if (FarFromAll(full, x, y)) {
      full.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y), (rng() & 1) != 0});
    }
  }
  for (int factor : kBinnings) {
    if (sensor.width % factor != 0 || sensor.height % factor != 0) continue;
    DefectTable table{sensor.width / factor, sensor.height / factor, {}};
    for (const DefectPixel& p : full) {
      table.pixels.push_back(
          {static_cast<uint16_t>(p.x / factor), static_cast<uint16_t>(p.y / factor), p.bright});
    }
    // Binning can reorder defects, so each table is sorted by itself: rows 100 and 101 both become
    // row 25 at factor 4, and then the column decides.
    std::sort(table.pixels.begin(), table.pixels.end(),
              [](const DefectPixel& a, const DefectPixel& b) {
                return a.y != b.y ? a.y < b.y : a.x < b.x;
              });
    map.tables_.push_back(std::move(table));
  }
  return map;
}

const DefectTable* DefectMap::ForSource(int sourceWidth, int sourceHeight) const {
  for (const DefectTable& table : tables_) {
    if (table.width == sourceWidth && table.height == sourceHeight) return &table;
  }
  return nullptr;
}

// With three tables of 40 defects the list is 1 + 3 * (2 + 80) = 247 words.
std::vector<uint16_t> DefectMap::ListWords() const {
  std::vector<uint16_t> words{static_cast<uint16_t>(tables_.size())};
  for (const DefectTable& table : tables_) {
    words.push_back(static_cast<uint16_t>(table.width));
    words.push_back(static_cast<uint16_t>(table.pixels.size()));
    for (const DefectPixel& p : table.pixels) {
      words.push_back(p.x);
      words.push_back(p.y);
    }
  }
  return words;
}

// Only the luma byte of a pixel changes, its chroma stays. With a source 640 wide, mirrored, and
// aoiX 600, a defect at x = 10 lands on 639 - 10 - 600 = 29.
void DefectMap::Stamp(const scene::Readout& r, uint8_t* yuyv) const {
  const DefectTable* table = ForSource(r.sourceWidth, r.sourceHeight);
  if (table == nullptr) return;
  const size_t stride = static_cast<size_t>(r.windowWidth) * 2;
  for (const DefectPixel& p : table->pixels) {
    // The window is cut from the source after mirror and flip.
    const int x = (r.mirror ? r.sourceWidth - 1 - p.x : p.x) - r.aoiX;
    const int y = (r.flip ? r.sourceHeight - 1 - p.y : p.y) - r.aoiY;
    if (x < 0 || y < 0 || x >= r.windowWidth || y >= r.windowHeight) continue;
    yuyv[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 2] =
        p.bright ? kStuckBright : kStuckDark;
  }
}

// The count in the header is in words, not defects. None still yields a valid header with count 0,
// while Corrupt keeps the real list and falsifies only the count.
std::vector<uint16_t> DefectMemoryImage(const DefectMap& map, DefectMode mode) {
  std::vector<uint16_t> list = mode == DefectMode::None ? std::vector<uint16_t>{} : map.ListWords();
  const uint16_t count =
      mode == DefectMode::Corrupt ? kCorruptCount : static_cast<uint16_t>(list.size());
  std::vector<uint16_t> image{kDefectTableMagic0, kDefectTableMagic1, kDefectTableVersion, count};
  image.insert(image.end(), list.begin(), list.end());
  return image;
}

}  // namespace vcam::device
