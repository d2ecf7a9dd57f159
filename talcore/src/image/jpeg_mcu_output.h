// The decoder's output stages: decoded 8x8 sample blocks into the packed YUYV picture.
#pragma once

#include <cstdint>

#include "image/jpeg_decoder.h"

namespace talcore {

// Bytes of one MCU's blocks in the coefficient buffer: Y left, Y right, Cb, Cr.
inline constexpr int kMcuBlockBytes = 4 * 64 * 2;
inline constexpr int kMcuWidth = 16;
inline constexpr int kMcuHeight = 8;
// Bytes one MCU takes in a YUYV row.
inline constexpr int kMcuOutputBytes = 2 * kMcuWidth;

void PackMcuSse2(uint8_t* destination, const uint8_t* blocks, int32_t stride);
// Writes exactly the picture's pixels of MCUs firstMcu .. firstMcu + mcuCount - 1 of MCU row
// `mcuRow`: an MCU cut by the right or bottom edge gives only its part inside the picture.
void EmitMcuRow(const JpegDecoder* decoder, uint8_t* destination, int32_t mcuRow, int32_t firstMcu,
                int32_t mcuCount);
// Packs the same MCUs into the decoder's Stretch, then converts the picture's part of them
// into their rows of the bottom-up picture of `target`.
void EmitConvertedStretch(JpegDecoder* decoder, YuyvTarget target, uint8_t* destination,
                          int32_t mcuRow, int32_t firstMcu, int32_t mcuCount);

}  // namespace talcore
