// Encoders of the record's image: OpenJPEG for JPEG 2000, the PNG encoder for PNG, both into
// memory.
#include "records/record_images.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>

#include "files/png_encoder.h"

namespace capture {

namespace {

// An OpenJPEG output stream into a growing buffer that the encoder may seek in.
struct MemoryOut {
  // May run past `at` after a seek back.
  std::vector<uint8_t> bytes;
  // Where the next write lands; it can lie before the end of `bytes`.
  size_t at = 0;
};

// Grows the buffer only when the write passes its end, so bytes written after a seek back replace
// old ones: 8 bytes at position 0 of a 100-byte buffer leave it 100 long.
OPJ_SIZE_T WriteOut(void* data, OPJ_SIZE_T size, void* user) {
  auto* out = static_cast<MemoryOut*>(user);
  if (out->at + size > out->bytes.size()) out->bytes.resize(out->at + size);
  std::memcpy(out->bytes.data() + out->at, data, size);
  out->at += size;
  return size;
}

// Moves relative to `at`. A step back past the start is refused with -1, before `at` changes; a
// step past the end fills the gap with zeros.
OPJ_OFF_T SkipOut(OPJ_OFF_T size, void* user) {
  auto* out = static_cast<MemoryOut*>(user);
  if (size < 0 && static_cast<size_t>(-size) > out->at) return -1;
  out->at += size;
  if (out->at > out->bytes.size()) out->bytes.resize(out->at);
  return size;
}

// Moves to an absolute position, filling with zeros when it lies past the end.
OPJ_BOOL SeekOut(OPJ_OFF_T position, void* user) {
  auto* out = static_cast<MemoryOut*>(user);
  if (position < 0) return OPJ_FALSE;
  out->at = static_cast<size_t>(position);
  if (out->at > out->bytes.size()) out->bytes.resize(out->at);
  return OPJ_TRUE;
}

std::vector<uint8_t> EncodeJp2(const uint8_t* rows, int32_t width, int32_t height) {
  opj_image_cmptparm_t component{};
  component.dx = component.dy = 1;
  component.w = static_cast<OPJ_UINT32>(width);
  component.h = static_cast<OPJ_UINT32>(height);
  component.prec = 8;
  component.sgnd = 0;
  opj_image_t* image = opj_image_create(1, &component, OPJ_CLRSPC_GRAY);
  if (image == nullptr) return {};
  image->x1 = component.w;
  image->y1 = component.h;
  const size_t pixels = static_cast<size_t>(width) * height;
  // OpenJPEG keeps samples as 32-bit integers, so each byte is widened here; a memcpy would pack
  // four pixels into one sample.
  std::copy(rows, rows + pixels, image->comps[0].data);

  opj_cparameters_t parameters;
  // Fills the whole struct, so it has to come before the fields set below.
  opj_set_default_encoder_parameters(&parameters);
  parameters.irreversible = 0;  // the reversible 5/3 wavelet: lossless
  // Each resolution level halves the picture; the smallest must keep a pixel.
  int levels = 1;
  while (levels < 6 && (std::min(width, height) >> levels) > 0) ++levels;
  // 640 x 480 reaches the cap of 6, since 480 >> 5 is still 15; a shorter side of 5 stops at 3,
  // since 5 >> 3 is 0.
  parameters.numresolution = levels;

  MemoryOut out;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  bool done = codec != nullptr && stream != nullptr &&
              opj_setup_encoder(codec, &parameters, image) == OPJ_TRUE;
  if (done) {
    // The null is the free function: `out` lives on this stack and the stream must not release it.
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, WriteOut);
    opj_stream_set_skip_function(stream, SkipOut);
    opj_stream_set_seek_function(stream, SeekOut);
    done = opj_start_compress(codec, image, stream) == OPJ_TRUE &&
           opj_encode(codec, stream) == OPJ_TRUE && opj_end_compress(codec, stream) == OPJ_TRUE;
  }
  if (stream != nullptr) opj_stream_destroy(stream);
  if (codec != nullptr) opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!done) return {};
  out.bytes.resize(out.at);
  // A member is not moved implicitly on return; without std::move the whole file would be copied.
  return std::move(out.bytes);
}

}  // namespace

std::vector<uint8_t> EncodeRecordImage(RecordImageFormat format, const uint8_t* rows, int32_t width,
                                       int32_t height) {
  if (rows == nullptr || width <= 0 || height <= 0) return {};
  switch (format) {
    case RecordImageFormat::kJpeg2000:
      return EncodeJp2(rows, width, height);
    case RecordImageFormat::kPng:
      return EncodePng(rows, width, height, 1);
    case RecordImageFormat::kRaw:
      // Widened before multiplying, so the product is not computed in 32 bits.
      return {rows, rows + static_cast<size_t>(width) * height};
  }
  return {};
}

const char* RecordImageExtension(uint8_t format) {
  switch (static_cast<RecordImageFormat>(format)) {
    case RecordImageFormat::kJpeg2000:
      return "jp2";
    case RecordImageFormat::kPng:
      return "png";
    case RecordImageFormat::kRaw:
      return "raw";
  }
  return "bin";
}

}  // namespace capture
