// The JFIF header that turns one of the camera's compressed frames into a complete JPEG file:
// start of image, the JFIF APP0 segment and the four standard Huffman tables. It replaces the
// first 76 bytes of the frame, both in saved files and in format-19 pictures.
#pragma once

#include <array>
#include <cstdint>

namespace talcore {

inline constexpr int kJfifHeaderBytes = 452;
// The camera's own start of the stream, which the header replaces.
inline constexpr int kCompressedFrameSkipBytes = 76;
// A complete file is this much longer than the frame it was made from.
inline constexpr int kJfifGrowthBytes = kJfifHeaderBytes - kCompressedFrameSkipBytes;

extern const std::array<uint8_t, kJfifHeaderBytes> kJfifHeader;

}  // namespace talcore
