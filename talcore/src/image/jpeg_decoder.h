// JpegDecoder: the working state of the library's baseline JPEG decoder, one per open device,
// used under DeviceState.JpegLock. It decodes the camera's own streams (three components
// sampled 4:2:2, the typical Huffman tables built in) into packed YUYV, top row first.
#pragma once

#include <cstdint>

#include "image/pixel_convert.h"

namespace talcore {

struct JpegDecoder;

// MCUs decoded, transformed and output together: a stretch of an MCU row stays in the cache
// from its Huffman decoding to its output.
inline constexpr int32_t kJpegMcusPerStretch = 32;
// One stretch as YUYV: 8 rows of 16 pixels per MCU.
inline constexpr int32_t kJpegStretchRowBytes = kJpegMcusPerStretch * 16 * 2;

// Dequantises and inverse-transforms `count` blocks of 64 coefficients, block i with
// quantTables[i]: each becomes 64 samples, row by row, over its own first 64 bytes.
using JpegInverseTransform = void (*)(int16_t* const* blocks, const int16_t* const* quantTables,
                                      int32_t count);
// Writes one MCU (its blocks Y left, Y right, Cb, Cr, 128 bytes apart, samples in each block's
// first 64 bytes) as 8 rows of 16 YUYV pixels, `stride` bytes apart.
using JpegPackMcu = void (*)(uint8_t* destination, const uint8_t* blocks, int32_t stride);
// Packs MCUs firstMcu .. firstMcu + mcuCount - 1 of the decoded MCU row `mcuRow` into their
// place in the picture.
using JpegEmitMcuRow = void (*)(const JpegDecoder* decoder, uint8_t* destination, int32_t mcuRow,
                                int32_t firstMcu, int32_t mcuCount);

struct JpegComponent {
  int32_t H;
  int32_t QuantTable;
  int32_t TableSelector;  // 0 luminance tables, 1 chrominance tables
};

struct JpegDecoder {
  JpegInverseTransform InverseTransform;
  JpegPackMcu PackMcu;
  JpegEmitMcuRow EmitMcuRow;
  int32_t OutputBitsPerPixel;
  int64_t OutputImageBytes;  // 64 bits: a stream may declare up to 65,535 x 65,535 pixels
  int32_t OutputRowBytes;
  const uint8_t* Data;
  int32_t DataLength;
  int32_t ScanHeaderPos;
  int32_t EntropyStart;
  int32_t ImageHeight;
  int32_t ImageWidth;
  int32_t SamplingSum;
  int32_t McusPerRow;  // the last one may be cut by the picture's right edge
  int16_t* Coefficients;
  int32_t CoefficientBytes;
  JpegComponent Components[3];
  int16_t QuantTables[4][64];  // natural (row-major) order
  int32_t ReadPos;
  // The bit reservoir, next bit in bit 63: 64 bits so that one refill serves a whole
  // coefficient (code and value bits) with room to spare.
  uint64_t BitBuffer;
  int32_t BitCount;
  int32_t DcPredictors[3];
  // The current stretch packed as YUYV, when the picture is converted as it is decoded.
  alignas(64) uint8_t Stretch[8 * kJpegStretchRowBytes];
};

// A new zero-filled decoder with its stages installed for this processor, or null when it
// cannot be allocated.
JpegDecoder* CreateJpegDecoder();
// Frees the decoder's coefficient buffer, then the decoder. Null is ignored.
void DestroyJpegDecoder(JpegDecoder* decoder);

// Reads `data` up to its scan header and prepares the buffers; 0 on success with the picture's
// size in `width` and `height`, 1 when the stream is refused. Only streams of the camera's own
// shape are accepted: one baseline frame header of three components sampled 2x1, 1x1, 1x1 with
// 8-bit samples, one scan header of the three components with the luminance tables on the
// first and the chrominance tables on the other two, no Huffman table or restart segment.
// A refused stream leaves the previous frame's size, buffers and entropy start in force.
int ParseJpegHeaders(JpegDecoder* decoder, const uint8_t* data, int32_t length, int32_t* width,
                     int32_t* height);

// Decodes the stream of the last ParseJpegHeaders into `destination`, writing all of its
// OutputImageBytes (2 x width x height) bytes. 1 for a null decoder, else 0: corrupt or cut
// entropy data gives wrong pixels, never a failure or a read outside the stream.
int DecodeJpegImage(JpegDecoder* decoder, uint8_t* destination);

// The same decode straight into the bottom-up picture of `target` that ConvertYuyv would make
// of the YUYV picture (width x height x bytes per pixel): each stretch is packed into the
// decoder's Stretch and converted from there while it is in the cache, so no YUYV picture is
// written. 1 for a null decoder, else 0.
int DecodeJpegImageConverted(JpegDecoder* decoder, YuyvTarget target, uint8_t* destination);

}  // namespace talcore
