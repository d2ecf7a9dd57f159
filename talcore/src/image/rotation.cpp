// Quarter turns as a tiled transpose: the destination is written row by row inside square
// tiles, so the column-wise reads of the source stay within a few cache lines per tile.
#include "image/rotation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "talcore.h"

namespace talcore {

namespace {

constexpr int kTile = 32;

int BytesPerPixelOfFormat(uint16_t format) {
  switch (format) {
    case OC_FORMAT_RGB24:
      return 3;
    case OC_FORMAT_RGB565:
      return 2;
    case OC_FORMAT_RGB8:
      return 1;
    default:
      return 0;
  }
}

// Destination pixel (r, c) comes from source row sourceRow(c), column sourceColumn(r); the
// source rows are `height` pixels long.
template <int kBytes, bool kClockwise>
void Turn(const uint8_t* source, uint8_t* destination, int width, int height) {
  const ptrdiff_t sourceStride = ptrdiff_t{height} * kBytes;
  const ptrdiff_t destinationStride = ptrdiff_t{width} * kBytes;
  for (int rowTile = 0; rowTile < height; rowTile += kTile) {
    const int rowEnd = std::min(rowTile + kTile, height);
    for (int columnTile = 0; columnTile < width; columnTile += kTile) {
      const int columnEnd = std::min(columnTile + kTile, width);
      for (int r = rowTile; r < rowEnd; ++r) {
        uint8_t* out = destination + r * destinationStride;
        if constexpr (kClockwise) {
          const uint8_t* in = source + ptrdiff_t{height - 1 - r} * kBytes;
          for (int c = columnTile; c < columnEnd; ++c) {
            std::memcpy(out + c * kBytes, in + c * sourceStride, kBytes);
          }
        } else {
          const uint8_t* in = source + ptrdiff_t{r} * kBytes;
          for (int c = columnTile; c < columnEnd; ++c) {
            std::memcpy(out + c * kBytes, in + (width - 1 - c) * sourceStride, kBytes);
          }
        }
      }
    }
  }
}

template <int kBytes>
void TurnBy(const uint8_t* source, uint8_t* destination, int width, int height, int angle) {
  if (angle == 90) Turn<kBytes, true>(source, destination, width, height);
  if (angle == 270) Turn<kBytes, false>(source, destination, width, height);
}

}  // namespace

void RotatePixels(const uint8_t* source, uint8_t* destination, int width, int height,
                  int bytesPerPixel, int angle) {
  if (width <= 0 || height <= 0) return;
  switch (bytesPerPixel) {
    case 1:
      TurnBy<1>(source, destination, width, height, angle);
      break;
    case 2:
      TurnBy<2>(source, destination, width, height, angle);
      break;
    case 3:
      TurnBy<3>(source, destination, width, height, angle);
      break;
    default:
      break;
  }
}

void RotateQuarterTurn(const DeviceState& state, uint8_t* destination) {
  if (!state.RotateBuffer) return;
  const ChannelConfig& channel = state.Channels[state.SelectedChannel];
  RotatePixels(state.RotateBuffer, destination, channel.WindowWidth, channel.WindowHeight,
               BytesPerPixelOfFormat(channel.Format), state.RotationAngle);
}

}  // namespace talcore
