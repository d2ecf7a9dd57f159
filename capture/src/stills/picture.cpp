// Pictures and their bitmap information blocks.
#include "stills/picture.h"

#include <algorithm>
#include <new>

namespace capture {

namespace {

// Makes pictures in three pixel formats and describes them for BMP files. ModeSize settles which
// size a record's mode may have, MakePicture allocates the pixels and fills the information block,
// and BmpPixels pads rows for the file where needed. BytesPerPixel decides which formats exist:
// its 0 makes MakePicture refuse.
constexpr int32_t kMaxSide = 16384;

// Stores the low byte first whatever the machine's byte order, as BMP headers require.
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

int32_t BytesPerPixel(int32_t format) {
  switch (format) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 1;
    default:
      return 0;
  }
}

BitmapInfo MakeBitmapInfo(int32_t width, int32_t height, int32_t format) {
  const int32_t bitCount = BytesPerPixel(format) * 8;
  constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;
  BitmapInfo info{};
  Put32(&info[0], 40);
  Put32(&info[4], static_cast<uint32_t>(width));
  // A positive height marks the rows as bottom-up in a BMP header.
  Put32(&info[8], static_cast<uint32_t>(height));
  Put16(&info[12], 1);
  Put16(&info[14], static_cast<uint16_t>(bitCount));
  // Plain 16-bit BI_RGB would be read as 5-5-5, so RGB565 needs bit fields, with its three masks
  // right after the 40-byte header.
  Put32(&info[16], format == 4 ? kBiBitfields : kBiRgb);
  uint8_t* colours = &info[40];
  if (format == 4) {
    Put32(colours + 0, 0xF800);
    Put32(colours + 4, 0x07E0);
    Put32(colours + 8, 0x001F);
  } else if (format == 6) {
    for (int i = 0; i < 256; ++i) {
      // Entries are four bytes wide; the fourth is reserved and stays 0.
      colours[4 * i] = colours[4 * i + 1] = colours[4 * i + 2] = static_cast<uint8_t>(i);
    }
  }
  return info;
}

int MakePicture(Picture& picture, int32_t width, int32_t height, int32_t format) {
  // Reset first, so that a failure leaves an empty picture and not the previous one.
  picture = Picture{};
  const int32_t bytesPerPixel = BytesPerPixel(format);
  if (bytesPerPixel == 0 || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return 1;
  try {
    // Widened before multiplying. The largest case, 16384 x 16384 x 3 = 805,306,368 bytes, still
    // fits the 32-bit BitsSize.
    picture.bits.assign(static_cast<size_t>(width) * height * bytesPerPixel, 0);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  picture.width = width;
  picture.height = height;
  picture.format = format;
  picture.info = MakeBitmapInfo(width, height, format);
  return 0;
}

PictureSize CameraBound(const CameraSettings& record) {
  if (record.MaxWidth > 0 && record.MaxHeight > 0) return {record.MaxWidth, record.MaxHeight};
  PictureSize largest{0, 0};
  for (const ViewerResolution& entry : ViewerResolutionTable) {
    // Width and height are maximised separately, so the bound may match no single entry.
    largest.width = std::max(largest.width, entry.DestWidth);
    largest.height = std::max(largest.height, entry.DestHeight);
  }
  return largest;
}

std::span<const uint8_t> BmpPixels(const Picture& picture, std::vector<uint8_t>& scratch) {
  const size_t row = static_cast<size_t>(picture.width) * BytesPerPixel(picture.format);
  // An RGB24 row of 642 pixels takes 1926 bytes and is padded to 1928.
  const size_t paddedRow = (row + 3) / 4 * 4;
  // A buffer of unexpected length is returned as it is, since copying by rows could read past its
  // end. The span refers to picture or scratch, so neither may change while it is in use.
  if (row == paddedRow || picture.bits.size() != row * picture.height) return picture.bits;
  scratch.assign(paddedRow * picture.height, 0);
  for (size_t y = 0; y < static_cast<size_t>(picture.height); ++y)
    std::copy_n(picture.bits.begin() + y * row, row, scratch.begin() + y * paddedRow);
  return scratch;
}

std::optional<PictureSize> ModeSize(const CameraSettings& record, const ModeFields& mode) {
  const PictureSize bound = CameraBound(record);
  std::optional<PictureSize> size = FindViewerResolution(record.*mode.Res);
  if (!size) {
    if (record.*mode.Res < OC_RESOLUTION_CUSTOM) return std::nullopt;
    const int32_t srcWidth = record.*mode.SrcWidth;
    const int32_t srcHeight = record.*mode.SrcHeight;
    size = PictureSize{record.*mode.DestWidth, record.*mode.DestHeight};
    if (srcWidth < size->width || srcHeight < size->height || srcWidth > bound.width ||
        srcHeight > bound.height)
      return std::nullopt;
  }
  // Table sizes pass through here too, so a known id is still refused when it exceeds the sensor.
  if (size->width < 1 || size->height < 1 || size->width > bound.width ||
      size->height > bound.height || size->width % 2 != 0)
    return std::nullopt;
  return size;
}

}  // namespace capture
