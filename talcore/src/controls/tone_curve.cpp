// Tone curve and quantisation tables. Integer arithmetic rounds toward zero throughout; the
// camera's look depends on these exact values.
#include "controls/tone_curve.h"

#include <algorithm>

#include "transport/vendor_requests.h"

namespace talcore {

namespace {

// Twice the example tables of the JPEG standard, zigzag order: luminance, then chrominance.
constexpr uint16_t kBaseQuantTables[128] = {
    32,  22,  24,  28,  24,  20,  32,  28,  26,  28,  36,  34,  32,  38,  48,  80,  52,  48,  44,
    44,  48,  98,  70,  74,  58,  80,  116, 102, 122, 120, 114, 102, 112, 110, 128, 144, 184, 156,
    128, 136, 174, 138, 110, 112, 160, 218, 162, 174, 190, 196, 206, 208, 206, 124, 154, 226, 242,
    224, 200, 240, 184, 202, 206, 198, 34,  36,  36,  48,  42,  48,  94,  52,  52,  94,  198, 132,
    112, 132, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198,
    198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198,
    198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198, 198,
};

// The knee lifts the levels below 64 and lays a straight line from 64 to 255.
int Knee(int i, int backlight) {
  const int b = backlight / 2;
  const int k = i < 64 ? (4 * (b + 64) * i) / 256 : ((192 - b) * i) / 192 + (344 * b) / 256;
  return std::min(k, 255);
}

}  // namespace

void BuildToneCurve(uint16_t gamma, uint16_t backlight, uint8_t curve[256]) {
  const auto& T = kStoredToneCurves;
  const int g = gamma;
  for (int i = 0; i < 256; ++i) {
    const int v = Knee(i, backlight);
    int out;
    if (g == 0) {
      out = v;
    } else if (g <= 64) {
      out = v + ((T[0][v] - v) * g) / 64;
    } else {
      // Blend between the two stored curves either side of g.
      const int lower = (g - 1) / 64 - 1;
      out = T[lower][v] + ((T[lower + 1][v] - T[lower][v]) * (g - 64 * (lower + 1))) / 64;
    }
    curve[i] = static_cast<uint8_t>(out);
  }
}

void BuildQuantTables(uint16_t quality, uint8_t tables[256]) {
  for (int i = 0; i < 128; ++i) {
    const int q = std::max(kBaseQuantTables[i] * (100 - quality) / 100, 1);
    tables[2 * i] = static_cast<uint8_t>(q);
    tables[2 * i + 1] = static_cast<uint8_t>(q >> 8);
  }
}

int SendToneCurve(DeviceState& state, uint16_t gamma, uint16_t backlight) {
  state.Channel().Gamma = gamma;
  state.Channel().Backlight = backlight;
  uint8_t curve[256];
  BuildToneCurve(gamma, backlight, curve);
  return WriteRegisterBlock(state, REG_TONE_CURVE, curve);
}

int SendQuantTables(DeviceState& state, uint16_t quality) {
  state.Channel().CompressionQuality = quality;
  uint8_t tables[256];
  BuildQuantTables(quality, tables);
  return WriteRegisterBlock(state, REG_QUANT_TABLE, tables);
}

}  // namespace talcore
