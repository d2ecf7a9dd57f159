// The decode runs under JpegLock because the decoder, its tables and its coefficient buffer
// are shared with OcGetImage's compressed-transfer path on any other thread. The RGB formats
// are converted by the decoder as it goes, stretch by stretch, so no YUYV picture is made.
// Pixels are written while the stream is still being read, so a stream that shares bytes with
// the destination is copied aside first.
#include "image/mjpeg_decompress.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "image/jpeg_decoder.h"
#include "image/jpeg_lock.h"
#include "image/pixel_convert.h"
#include "talcore.h"

namespace talcore {

namespace {

struct OutputFormat {
  int32_t format;
  int32_t bytesPerPixel;
  bool yuyv;  // the decoder's own YUYV picture; else converted to `target`
  YuyvTarget target;
};

constexpr OutputFormat kOutputFormats[] = {
    {OC_FORMAT_RGB32, 4, false, YuyvTarget::Bgrx32},
    {OC_FORMAT_RGB24, 3, false, YuyvTarget::Bgr24},
    {OC_FORMAT_RGB565, 2, false, YuyvTarget::Rgb565},
    {OC_FORMAT_RGB8, 1, false, YuyvTarget::Gray8},
    {OC_FORMAT_YUYV, 2, true, {}},
    {OC_FORMAT_RAW, 2, true, {}},
};

const OutputFormat* FindFormat(int32_t format) {
  for (const OutputFormat& f : kOutputFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

bool Overlap(const uint8_t* a, int64_t aBytes, const uint8_t* b, int64_t bBytes) {
  const auto aStart = reinterpret_cast<uintptr_t>(a), bStart = reinterpret_cast<uintptr_t>(b);
  return aStart < bStart + static_cast<uint64_t>(bBytes) &&
         bStart < aStart + static_cast<uint64_t>(aBytes);
}

}  // namespace

int32_t DecompressMjpg(DeviceState& state, uint8_t* destination, int32_t destinationSize,
                       const uint8_t* source, int32_t sourceLength, int32_t format) {
  const OutputFormat* output = FindFormat(format);
  if (!output) return OC_ERR_VALUE;
  if (!state.Jpeg || !state.JpegLock) return OC_ERROR;

  const std::unique_lock<std::timed_mutex> lock = LockJpegDecoder(*state.JpegLock);
  if (!lock.owns_lock()) return OC_ERROR;
  std::unique_ptr<uint8_t[]> sourceCopy;
  if (sourceLength > 0 && destinationSize > 0 &&
      Overlap(source, sourceLength, destination, destinationSize)) {
    sourceCopy.reset(new (std::nothrow) uint8_t[static_cast<size_t>(sourceLength)]);
    if (!sourceCopy) return OC_ERROR;
    std::memcpy(sourceCopy.get(), source, static_cast<size_t>(sourceLength));
    source = sourceCopy.get();
  }
  int32_t width = 0, height = 0;
  if (ParseJpegHeaders(state.Jpeg, source, sourceLength, &width, &height) != 0) return OC_ERROR;
  // In 64 bits: a stream may declare a picture whose byte count overflows 32.
  if (int64_t{width} * height * output->bytesPerPixel > destinationSize) return OC_ERR_BUFFER;

  if (output->yuyv) {
    DecodeJpegImage(state.Jpeg, destination);
  } else {
    DecodeJpegImageConverted(state.Jpeg, output->target, destination);
  }
  return OC_SUCCESS;
}

}  // namespace talcore
