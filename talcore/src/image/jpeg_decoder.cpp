// Decoder lifetime.
#include "image/jpeg_decoder.h"

#include <new>

namespace talcore {

JpegDecoder* CreateJpegDecoder() {
  return new (std::nothrow) JpegDecoder{};
}

void DestroyJpegDecoder(JpegDecoder* decoder) {
  if (!decoder) return;
  delete[] decoder->Coefficients;
  delete decoder;
}

}  // namespace talcore
