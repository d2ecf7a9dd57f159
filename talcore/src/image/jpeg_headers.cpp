// ParseJpegHeaders: the marker segments in front of the scan. The frame and scan values are
// gathered aside and only take effect when the whole header is accepted, so a refused stream
// can never leave the decoder with a picture size its buffers were not made for.
#include <cstdint>
#include <new>

#include "image/jpeg_decoder.h"
#include "image/jpeg_mcu_output.h"
#include "image/jpeg_tables.h"

namespace talcore {

namespace {

constexpr int kSoi = 0xFFD8;
constexpr int kBaselineFrame = 0xFFC0;
constexpr int kScan = 0xFFDA;
constexpr int kQuantTables = 0xFFDB;
constexpr int kApp0 = 0xFFE0;
constexpr int kApp1 = 0xFFE1;
constexpr int kComment = 0xFFFE;

constexpr int kFrameHeaderLength = 17;
constexpr int kScanHeaderLength = 12;
constexpr int kComponents = 3;
constexpr int kSamplePrecision = 8;
constexpr int kOutputBitsPerPixel = 16;

// Horizontal and vertical sampling factors (H << 4 | V) of Y, Cb and Cr in the camera's frames.
constexpr uint8_t kSampling[kComponents] = {0x21, 0x11, 0x11};
// Component identifier and DC/AC table byte each scan component must carry.
constexpr uint8_t kScanComponents[kComponents][2] = {{1, 0x00}, {2, 0x11}, {3, 0x11}};

struct PendingHeader {
  bool frameSeen = false;
  int32_t width = 0;
  int32_t height = 0;
  JpegComponent components[kComponents]{};
  int32_t entropyStart = 0;
};

int ReadWord(const uint8_t* p) {
  return p[0] << 8 | p[1];
}

bool ParseFrame(const uint8_t* segment, PendingHeader& header) {
  if (ReadWord(segment) != kFrameHeaderLength || segment[2] != kSamplePrecision ||
      segment[7] != kComponents) {
    return false;
  }
  const int32_t height = ReadWord(segment + 3);
  const int32_t width = ReadWord(segment + 5);
  // 2 x width x height must stay a signed 32-bit byte count.
  if (width == 0 || height == 0 || int64_t{width} * height > INT32_MAX / 2) return false;
  for (int c = 0; c < kComponents; ++c) {
    const uint8_t* component = segment + 8 + 3 * c;
    if (component[1] != kSampling[c] || component[2] > 3) return false;
    header.components[c].H = component[1] >> 4;
    header.components[c].QuantTable = component[2];
  }
  header.frameSeen = true;
  header.width = width;
  header.height = height;
  return true;
}

bool ParseScan(const uint8_t* segment, int32_t offset, PendingHeader& header) {
  if (ReadWord(segment) != kScanHeaderLength || segment[2] != kComponents) return false;
  for (int c = 0; c < kComponents; ++c) {
    const uint8_t* component = segment + 3 + 2 * c;
    if (component[0] != kScanComponents[c][0] || component[1] != kScanComponents[c][1]) {
      return false;
    }
    header.components[c].TableSelector = c == 0 ? 0 : 1;
  }
  header.entropyStart = offset + kScanHeaderLength;
  return true;
}

// Tables take effect at once and persist: a later stream without them decodes with these.
bool ParseQuantTables(JpegDecoder* d, const uint8_t* segment, int segmentLength) {
  int pos = 2;
  while (pos < segmentLength) {
    const uint8_t precisionAndTable = segment[pos++];
    const bool wide = precisionAndTable >= 16;
    if (pos + (wide ? 128 : 64) > segmentLength) return false;
    int16_t* table = d->QuantTables[precisionAndTable & 3];
    for (int k = 0; k < 64; ++k) {
      const int value = wide ? ReadWord(segment + pos + 2 * k) : segment[pos + k];
      table[kNaturalOrderTable[k]] = static_cast<int16_t>(value);
    }
    pos += wide ? 128 : 64;
  }
  return true;
}

// Every MCU of a row, the last one too when it is cut by the picture's edge: its data sits in
// the stream all the same.
int32_t McusPerRow(int32_t width) {
  return (width + kMcuWidth - 1) / kMcuWidth;
}

// One MCU row of blocks. The buffer only grows, so a stream of equal frames allocates nothing.
bool PrepareCoefficients(JpegDecoder* d, int32_t width) {
  const int32_t bytes = McusPerRow(width) * kMcuBlockBytes;
  if (d->CoefficientBytes >= bytes) return true;
  delete[] d->Coefficients;
  d->Coefficients = new (std::nothrow) int16_t[bytes / 2]();
  d->CoefficientBytes = d->Coefficients ? bytes : 0;
  return d->Coefficients != nullptr;
}

bool Commit(JpegDecoder* d, const PendingHeader& header, int32_t* width, int32_t* height) {
  // Without a frame header of its own the stream keeps the last accepted frame's values; a
  // decoder that never accepted one has no picture to decode.
  const int32_t newWidth = header.frameSeen ? header.width : d->ImageWidth;
  if (newWidth == 0 || !PrepareCoefficients(d, newWidth)) return false;
  if (header.frameSeen) {
    d->ImageWidth = header.width;
    d->ImageHeight = header.height;
    for (int c = 0; c < kComponents; ++c) {
      d->Components[c].H = header.components[c].H;
      d->Components[c].QuantTable = header.components[c].QuantTable;
    }
    d->SamplingSum = d->Components[0].H + d->Components[1].H + d->Components[2].H;
    d->McusPerRow = McusPerRow(d->ImageWidth);
  }
  for (int c = 0; c < kComponents; ++c) {
    d->Components[c].TableSelector = header.components[c].TableSelector;
  }
  d->EntropyStart = header.entropyStart;
  d->OutputBitsPerPixel = kOutputBitsPerPixel;
  d->OutputRowBytes = kOutputBitsPerPixel * d->ImageWidth / 8;
  d->OutputImageBytes = int64_t{d->OutputRowBytes} * d->ImageHeight;
  *width = d->ImageWidth;
  *height = d->ImageHeight;
  return true;
}

}  // namespace

int ParseJpegHeaders(JpegDecoder* decoder, const uint8_t* data, int32_t length, int32_t* width,
                     int32_t* height) {
  if (!decoder) return 1;
  decoder->Data = data;
  decoder->DataLength = data && length > 0 ? length : 0;
  decoder->ScanHeaderPos = 0;
  length = decoder->DataLength;
  if (length < 4 || ReadWord(data) != kSoi) return 1;

  PendingHeader header;
  int32_t offset = 4;
  int marker = ReadWord(data + 2);
  for (;;) {
    // Every segment starts with its length, which counts itself and must lie in the data.
    if (length - offset < 2) return 1;
    const uint8_t* segment = data + offset;
    const int segmentLength = ReadWord(segment);
    if (segmentLength < 2 || segmentLength > length - offset) return 1;

    switch (marker) {
      case kBaselineFrame:
        if (segmentLength < kFrameHeaderLength || !ParseFrame(segment, header)) return 1;
        break;
      case kScan:
        decoder->ScanHeaderPos = offset;
        if (segmentLength < kScanHeaderLength || !ParseScan(segment, offset, header)) return 1;
        break;
      case kQuantTables:
        if (!ParseQuantTables(decoder, segment, segmentLength)) return 1;
        break;
      case kApp0:
      case kApp1:
      case kComment:
        break;
      default:
        // Huffman tables, restart intervals, the end of the image, other frame types and
        // other application segments: none of them belongs in front of the camera's scan.
        return 1;
    }
    if (marker == kScan) break;

    offset += segmentLength;
    // Markers follow one another directly: fill bytes are not skipped.
    if (length - offset < 2) return 1;
    marker = ReadWord(data + offset);
    offset += 2;
  }

  return Commit(decoder, header, width, height) ? 0 : 1;
}

}  // namespace talcore
