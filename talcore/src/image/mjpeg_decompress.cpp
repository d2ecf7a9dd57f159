// The decode runs under JpegLock because the decoder, its tables and its coefficient buffer
// are shared with OcGetImage's compressed-transfer path on any other thread.
#include "image/mjpeg_decompress.h"

#include <memory>
#include <mutex>
#include <new>

#include "image/jpeg_decoder.h"
#include "image/jpeg_lock.h"
#include "image/pixel_convert.h"
#include "talcore.h"

namespace talcore {

namespace {

using Converter = void (*)(uint8_t*, int32_t, int32_t, const uint8_t*);

struct OutputFormat {
  int32_t format;
  int32_t bytesPerPixel;
  Converter convert;  // null: the decoder's own YUYV output
};

constexpr OutputFormat kOutputFormats[] = {
    {OC_FORMAT_RGB32, 4, ConvertYuyvToBgrx32},
    {OC_FORMAT_RGB24, 3, ConvertYuyvToBgr24},
    {OC_FORMAT_RGB565, 2, ConvertYuyvToRgb565},
    {OC_FORMAT_RGB8, 1, ConvertYuyvToGray8},
    {OC_FORMAT_YUYV, 2, nullptr},
    {OC_FORMAT_RAW, 2, nullptr},
};

const OutputFormat* FindFormat(int32_t format) {
  for (const OutputFormat& f : kOutputFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

}  // namespace

int32_t DecompressMjpg(DeviceState& state, uint8_t* destination, int32_t destinationSize,
                       const uint8_t* source, int32_t sourceLength, int32_t format) {
  const OutputFormat* output = FindFormat(format);
  if (!output) return OC_ERR_VALUE;
  if (!state.Jpeg || !state.JpegLock) return OC_ERROR;

  const std::unique_lock<std::timed_mutex> lock = LockJpegDecoder(*state.JpegLock);
  if (!lock.owns_lock()) return OC_ERROR;
  int32_t width = 0, height = 0;
  if (ParseJpegHeaders(state.Jpeg, source, sourceLength, &width, &height) != 0) return OC_ERROR;
  // In 64 bits: a stream may declare a picture whose byte count overflows 32.
  if (int64_t{width} * height * output->bytesPerPixel > destinationSize) return OC_ERR_BUFFER;

  if (!output->convert) {
    DecodeJpegImage(state.Jpeg, destination);
    return OC_SUCCESS;
  }
  // Zero-filled: the decoder leaves the columns past the last whole MCU and the rows past the
  // last whole MCU row unwritten, and the conversion reads them.
  const std::unique_ptr<uint8_t[]> scratch(new (std::nothrow)
                                               uint8_t[size_t(width) * size_t(height) * 2]());
  if (!scratch) return OC_ERROR;
  DecodeJpegImage(state.Jpeg, scratch.get());
  output->convert(destination, width, height, scratch.get());
  return OC_SUCCESS;
}

}  // namespace talcore
