// The defect table walk and the patch interpolation. Only the 18 bytes of each patch are
// written; the frame is otherwise untouched.
#include "iris/defect_correction.h"

#include <cstddef>
#include <initializer_list>

#include "talcore.h"

namespace talcore {

namespace {

constexpr int kErrNotFound = 6;
// A patch reads 8 bytes (four pixels, one YUYV period) to either side and two rows up and
// down, so it needs this much room inside the window.
constexpr int kColumnMargin = 5;
constexpr int kRowMargin = 4;

struct Table {
  const uint16_t* entries;  // x, y pairs
  int count;
};

// The table whose key is `width`, or a null table. Every header and entry run is checked
// against the end of the list before it is read or skipped.
Table FindTable(const uint16_t (&list)[kDefectListWords], uint16_t width) {
  const int tables = list[0];
  int at = 1;
  for (int t = 0; t < tables; ++t) {
    if (at + 2 > kDefectListWords) break;
    const uint16_t key = list[at];
    const int count = list[at + 1];
    const int end = at + 2 + 2 * count;
    if (end > kDefectListWords) break;
    if (key == width) return {list + at + 2, count};
    at = end;
  }
  return {nullptr, 0};
}

}  // namespace

void CorrectPixel(const ChannelConfig& channel, uint8_t* frame, int dx, int dy) {
  const ptrdiff_t stride = ptrdiff_t{channel.WindowWidth} * 2;
  for (const int row : {dy, dy - 1, dy + 1}) {
    uint8_t* start = frame + row * stride + 2 * dx - 2;
    for (int k = 0; k < 6; ++k) {
      uint8_t* byte = start + k;
      const int sum = byte[-8] + byte[8] + byte[2 * stride] + byte[-2 * stride];
      *byte = static_cast<uint8_t>(sum / 4);
    }
  }
}

int CorrectDefects(const ChannelConfig& channel, uint8_t* frame) {
  if (channel.DefectList[0] == 0 || channel.Zoom > 1) return OC_SUCCESS;
  const Table table = FindTable(channel.DefectList, channel.SourceWidth);
  if (!table.entries) return kErrNotFound;

  // The bounds as the camera's 16-bit arithmetic gives them ...
  const uint16_t left = static_cast<uint16_t>(channel.AoiX + kColumnMargin);
  const uint16_t right = static_cast<uint16_t>(channel.AoiX + channel.WindowWidth - kColumnMargin);
  const uint16_t top = static_cast<uint16_t>(channel.AoiY + kRowMargin);
  const uint16_t bottom = static_cast<uint16_t>(channel.AoiY + channel.WindowHeight - kRowMargin);
  for (int i = 0; i < table.count; ++i) {
    uint16_t x = table.entries[2 * i];
    uint16_t y = table.entries[2 * i + 1];
    if (channel.Mirror) x = static_cast<uint16_t>(channel.SourceWidth - x - 1);
    if (channel.Invert) y = static_cast<uint16_t>(channel.SourceHeight - y - 1);
    if (x < left || x > right || y < top || y > bottom) continue;
    // ... and, so that a wrapped sum can never reach outside the frame, the window's own.
    const int dx = x - channel.AoiX;
    const int dy = y - channel.AoiY;
    if (dx < kColumnMargin || dx > channel.WindowWidth - kColumnMargin || dy < kRowMargin ||
        dy > channel.WindowHeight - kRowMargin) {
      continue;
    }
    CorrectPixel(channel, frame, dx, dy);
  }
  return OC_SUCCESS;
}

}  // namespace talcore
