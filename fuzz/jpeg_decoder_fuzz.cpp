// Fuzz target for the JPEG decoder: the header parser over any bytes, then the decode of every
// stream it accepts into a picture of exactly the size it reports, as YUYV and converted to a
// pixel format picked by the frame's length, so that a write past the picture or a read past
// the stream trips the address sanitizer. Bytes after the first
// end-of-image marker go through the same decoder as a second frame, which reaches the state
// a frame leaves behind (its tables, its buffer, its size after a refusal).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "image/jpeg_decoder.h"

namespace {

// Pictures above this are refused unseen, to keep each run short; the parser still reads them.
constexpr int64_t kMaxPixels = int64_t{1} << 22;

struct DecoderDeleter {
  void operator()(talcore::JpegDecoder* d) const { talcore::DestroyJpegDecoder(d); }
};

// The frame is copied to a buffer of its own size, so that reading one byte past it is caught
// even where the fuzzer's input goes on.
void DecodeFrame(talcore::JpegDecoder* decoder, const uint8_t* data, size_t size) {
  const std::unique_ptr<uint8_t[]> frame(new uint8_t[size]);
  std::memcpy(frame.get(), data, size);
  int32_t width = 0, height = 0;
  if (talcore::ParseJpegHeaders(decoder, frame.get(), static_cast<int32_t>(size), &width,
                                &height) != 0) {
    // A refused stream may still be decoded, with the last accepted frame's values.
    width = decoder->ImageWidth;
    height = decoder->ImageHeight;
  }
  if (int64_t{width} * height > kMaxPixels) return;
  if (decoder->OutputImageBytes != 2 * width * height) __builtin_trap();
  const std::unique_ptr<uint8_t[]> picture(new uint8_t[decoder->OutputImageBytes]);
  talcore::DecodeJpegImage(decoder, picture.get());
  const auto target = static_cast<talcore::YuyvTarget>(size % 4);
  const std::unique_ptr<uint8_t[]> converted(
      new uint8_t[size_t(width) * size_t(height) * size_t(talcore::BytesPerPixel(target))]);
  talcore::DecodeJpegImageConverted(decoder, target, converted.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  const std::unique_ptr<talcore::JpegDecoder, DecoderDeleter> decoder(talcore::CreateJpegDecoder());
  size_t first = size;
  for (size_t i = 0; i + 1 < size; ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xD9) {
      first = i + 2;
      break;
    }
  }
  DecodeFrame(decoder.get(), data, first);
  if (first < size) DecodeFrame(decoder.get(), data + first, size - first);
  return 0;
}
