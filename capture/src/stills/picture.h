// A picture as the library writes it and the image window shows it: bottom-up rows of exactly
// width x bytes per pixel, in one of the viewer's display formats, with the 1,064-byte bitmap
// information block (header and colour table) that the BMP writer takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "settings/camera_settings.h"
#include "settings/viewer_tables.h"
#include "talcore.h"

namespace capture {

inline constexpr uint32_t kBitmapInfoBytes = 40 + 256 * 4;
using BitmapInfo = std::array<uint8_t, kBitmapInfoBytes>;

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;  // 2 RGB24 (blue, green, red), 4 RGB565, 6 8-bit grey
  std::vector<uint8_t> bits;
  BitmapInfo info{};

  bool Present() const { return !bits.empty(); }
  uint8_t* Bits() { return bits.empty() ? nullptr : bits.data(); }
  uint32_t BitsSize() const { return static_cast<uint32_t>(bits.size()); }
  int32_t BitCount() const { return format == 2 ? 24 : format == 4 ? 16 : format == 6 ? 8 : 0; }
};

// Bytes per pixel of a display format; 0 for a format the viewer cannot show.
int32_t BytesPerPixel(int32_t format);

// The information block of a width x height picture in `format`: the header, then the 16-bit
// masks for RGB565 or a grey ramp for 8 bits.
BitmapInfo MakeBitmapInfo(int32_t width, int32_t height, int32_t format);

// Makes `picture` a width x height picture in `format`, its bits zeroed. A format other than
// 2, 4 or 6, a size outside 1..16384 either way, or memory that cannot be had leaves it absent
// (no bits) and returns 1.
int MakePicture(Picture& picture, int32_t width, int32_t height, int32_t format);

// The picture's pixels as a BMP file holds them, each row padded with zeros to a multiple of 4
// bytes: the bits themselves when their rows are that already (8-bit widths divisible by 4),
// otherwise a padded copy made in `scratch`.
std::span<const uint8_t> BmpPixels(const Picture& picture, std::vector<uint8_t>& scratch);

// The largest picture the camera can deliver: its sensor (the record's MaxWidth x MaxHeight)
// once the camera has been read, the largest size of the viewer's table before.
PictureSize CameraBound(const CameraSettings& record);

// The output size of a record's mode when the camera can deliver it, checked before anything
// is allocated for it: the table's size for an id the table has, the typed size for a custom
// mode (255) and for a strip id the table lacks. Nothing for a library id the table lacks, a
// size outside 1 .. CameraBound either way, a typed source smaller than the output or beyond
// the bound, or an odd width: the camera sends its pixels in pairs and would cut an odd window
// to the even width below, a picture narrower than the one asked for.
std::optional<PictureSize> ModeSize(const CameraSettings& record, const ModeFields& mode);

// Room for a compressed still of a width x height mode: the most the library lets a compressed
// frame take, headers and tables included.
inline size_t CompressedStillBytes(const PictureSize& size) {
  return static_cast<size_t>(OC_MAX_COMPRESSED_FRAME_BYTES(size.width, size.height));
}

}  // namespace capture
