// Pictures as PNG files: the bottom-up display rows turned top-down, colours spread to 8 bits.
#include "stills/picture_png.h"

#include "files/file_errors.h"
#include "files/png_encoder.h"
#include "files/whole_file.h"

namespace capture {

namespace {

// A 5- or 6-bit channel over 0..255, its top bits repeated below.
uint8_t Widen(unsigned value, int bits) {
  return static_cast<uint8_t>(value << (8 - bits) | value >> (2 * bits - 8));
}

}  // namespace

std::vector<uint8_t> PicturePng(const Picture& picture) {
  const int32_t bytes = BytesPerPixel(picture.format);
  const size_t width = static_cast<size_t>(picture.width);
  const size_t height = static_cast<size_t>(picture.height);
  if (bytes == 0 || picture.bits.size() != width * height * bytes) return {};
  const int channels = picture.format == OC_FORMAT_RGB8 ? 1 : 3;
  std::vector<uint8_t> rows(width * height * channels);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* in = picture.bits.data() + (height - 1 - y) * width * bytes;
    uint8_t* out = rows.data() + y * width * channels;
    for (size_t x = 0; x < width; ++x, in += bytes, out += channels) {
      if (picture.format == OC_FORMAT_RGB8) {
        out[0] = in[0];
      } else if (picture.format == OC_FORMAT_RGB24) {  // blue, green, red
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      } else {  // RGB565, little-endian: red in the top 5 bits, blue in the bottom 5
        const unsigned v = in[0] | in[1] << 8;
        out[0] = Widen(v >> 11, 5);
        out[1] = Widen(v >> 5 & 63, 6);
        out[2] = Widen(v & 31, 5);
      }
    }
  }
  return EncodePng(rows.data(), picture.width, picture.height, channels);
}

int32_t SavePicturePng(const std::string& path, const Picture& picture) {
  const std::vector<uint8_t> png = PicturePng(picture);
  if (png.empty()) return kFileInvalidData;
  return WriteWholeFile(path, png);
}

}  // namespace capture
