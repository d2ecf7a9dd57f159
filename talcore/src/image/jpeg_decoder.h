// JpegDecoder: the working state of the library's baseline JPEG decoder, one per open device,
// used under DeviceState.JpegLock.
#pragma once

#include <cstdint>

namespace talcore {

struct JpegComponent {
  int32_t H;
  int32_t QuantTable;
  int32_t TableSelector;
};

struct JpegDecoder {
  int32_t OutputBitsPerPixel;
  int32_t OutputImageBytes;
  int32_t OutputRowBytes;
  const uint8_t* Data;
  int32_t DataLength;
  int32_t ScanHeaderPos;
  int32_t EntropyStart;
  int32_t ImageHeight;
  int32_t ImageWidth;
  int32_t SamplingSum;
  int32_t McusPerRow;
  int16_t* Coefficients;
  int32_t CoefficientBytes;
  JpegComponent Components[3];
  int16_t QuantTables[4][64];
  int32_t ReadPos;
  uint32_t BitBuffer;
  int32_t BitCount;
  int32_t DcPredictors[3];
};

// A new zero-filled decoder, or null when it cannot be allocated.
JpegDecoder* CreateJpegDecoder();
// Frees the decoder's coefficient buffer, then the decoder.
void DestroyJpegDecoder(JpegDecoder* decoder);

}  // namespace talcore
