// The sensor's defective pixels: where they sit at full resolution and in each binned
// readout, the defect list the factory writes into camera memory, and the stuck values they
// leave in delivered frames.
#pragma once

#include <cstdint>
#include <vector>

#include "device/camera_config.h"
#include "scene/scene.h"

namespace vcam::device {

inline constexpr uint16_t kDefectTableMagic0 = 0x4450;
inline constexpr uint16_t kDefectTableMagic1 = 0x4354;
inline constexpr uint16_t kDefectTableVersion = 0x0100;
inline constexpr uint16_t kIrisDefectTableAddress = 0x0200;
inline constexpr uint16_t kFaceDefectTableAddress = 0x1200;

struct DefectPixel {
  uint16_t x = 0;
  uint16_t y = 0;
  bool bright = false;  // stuck at full scale, else stuck dark
};

// The defects as one readout grid sees them: the full sensor, or the sensor binned by an
// integer factor in both directions.
struct DefectTable {
  int width = 0;
  int height = 0;
  std::vector<DefectPixel> pixels;  // ordered by row, then column
};

class DefectMap {
 public:
  DefectMap() = default;  // a perfect sensor

  // A unit's defects, spread over the sensor and reproducible from its seed, with a table
  // for the full readout and for each binning by 2 and 4 that divides the sensor evenly.
  static DefectMap Generate(SensorSize sensor, uint64_t seed);

  const std::vector<DefectTable>& Tables() const { return tables_; }

  // The table of a readout that bins the sensor exactly, or null (resampled readouts smooth
  // single-pixel defects away).
  const DefectTable* ForSource(int sourceWidth, int sourceHeight) const;

  // The defect list as stored after the memory header: the number of tables, then per table
  // its readout width, its entry count and the (x, y) pairs.
  std::vector<uint16_t> ListWords() const;

  // Writes the stuck luma values into a YUYV window of `readout`.
  void Stamp(const scene::Readout& readout, uint8_t* yuyv) const;

 private:
  std::vector<DefectTable> tables_;  // ascending width
};

// The words the factory stores at a channel's table address for `mode`: header then list.
std::vector<uint16_t> DefectMemoryImage(const DefectMap& map, DefectMode mode);

}  // namespace vcam::device
