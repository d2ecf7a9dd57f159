// The row loop shared by the four conversions (source read forwards, destination filled from
// its last row back) and the choice of row kernel for the processor and the picture's size.
#include "image/pixel_convert.h"

#include <emmintrin.h>

#include <cstddef>

#include "image/yuyv_rows.h"

namespace talcore {

namespace {

// Indexed by YuyvStores, SimdLevel, then YuyvTarget. A level without streaming kernels for a
// target writes through the cache.
constexpr YuyvRowKernel kRowKernels[2][4][4] = {
    {
        {YuyvToBgr24RowScalar, YuyvToRgb565RowScalar, YuyvToGray8RowScalar, YuyvToBgrx32RowScalar},
        {YuyvToBgr24RowSsse3, YuyvToRgb565RowSsse3, YuyvToGray8RowSsse3, YuyvToBgrx32RowSsse3},
        {YuyvToBgr24RowAvx2, YuyvToRgb565RowAvx2, YuyvToGray8RowAvx2, YuyvToBgrx32RowAvx2},
        {YuyvToBgr24RowAvx512, YuyvToRgb565RowAvx2, YuyvToGray8RowAvx2, YuyvToBgrx32RowAvx2},
    },
    {
        {YuyvToBgr24RowScalar, YuyvToRgb565RowScalar, YuyvToGray8RowScalar, YuyvToBgrx32RowScalar},
        {YuyvToBgr24RowSsse3, YuyvToRgb565RowSsse3, YuyvToGray8RowSsse3, YuyvToBgrx32RowSsse3},
        {YuyvToBgr24RowAvx2, YuyvToRgb565RowAvx2, YuyvToGray8RowAvx2, YuyvToBgrx32RowAvx2},
        {YuyvToBgr24RowAvx512Streaming, YuyvToRgb565RowAvx2, YuyvToGray8RowAvx2,
         YuyvToBgrx32RowAvx2},
    },
};

// The enum values are used directly as indexes with no bounds check, so reordering an enum means
// reordering the table. The level must be one the running processor supports, because nothing here
// checks it.
YuyvRowKernel RowKernel(YuyvTarget target, SimdLevel level, YuyvStores stores) {
  return kRowKernels[static_cast<int>(stores)][static_cast<int>(level)][static_cast<int>(target)];
}

// Indexed by YuyvTarget, in the same order as the columns of kRowKernels.
constexpr int kBytesPerPixel[4] = {3, 2, 1, 4};

// Tests from the widest level down, so the first match wins. A processor with AVX-512BW but
// without VBMI falls through to the AVX2 test.
SimdLevel DetectSimdLevel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
    return SimdLevel::Avx512;
  }
  if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
  if (__builtin_cpu_supports("ssse3")) return SimdLevel::Ssse3;
  return SimdLevel::Scalar;
}

}  // namespace

// The static local is initialised once, even when several threads make the first call together;
// later calls reuse the result.
SimdLevel HostSimdLevel() {
  static const SimdLevel level = DetectSimdLevel();
  return level;
}

int BytesPerPixel(YuyvTarget target) {
  return kBytesPerPixel[static_cast<int>(target)];
}

namespace {

// Strides are signed byte counts, so a negative one walks the picture upwards from the row it is
// given.
void ConvertRows(YuyvRowKernel kernel, const uint8_t* source, ptrdiff_t sourceStride,
                 uint8_t* destination, ptrdiff_t destinationStride, int32_t width, int32_t rows) {
  for (int32_t row = 0; row < rows; ++row) {
    kernel(source + row * sourceStride, destination + row * destinationStride, width);
  }
}

}  // namespace

// Source rows are packed at 2 bytes a pixel. For Bgr24 at width 4 and 3 rows the stride is 12, so
// source rows 0, 1 and 2 land at byte offsets 24, 12 and 0.
void ConvertYuyv(YuyvTarget target, SimdLevel level, YuyvStores stores, uint8_t* destination,
                 int32_t width, int32_t rows, const uint8_t* source) {
  // With zero rows the start address below would fall before the buffer.
  if (width <= 0 || rows <= 0) return;
  const ptrdiff_t destinationStride = ptrdiff_t{width} * BytesPerPixel(target);
  ConvertRows(RowKernel(target, level, stores), source, ptrdiff_t{width} * 2,
              destination + (rows - 1) * destinationStride, -destinationStride, width, rows);
  // One fence after the last row covers the whole picture.
  FinishYuyvStores(stores);
}

// Measures the converted picture, not the YUYV source, in 64 bits. A caller working in stretches
// passes the full picture's size, as EmitConvertedStretch does, so that all its stretches get the
// same answer.
YuyvStores YuyvStoresFor(YuyvTarget target, int32_t width, int32_t rows) {
  const int64_t bytes = int64_t{width} * rows * BytesPerPixel(target);
  return bytes >= kStreamingPictureBytes ? YuyvStores::Streaming : YuyvStores::Cached;
}

// Streaming stores are ordered by nothing else: the picture is complete before whatever the
// caller does next with it, on any thread.
void FinishYuyvStores(YuyvStores stores) {
  if (stores == YuyvStores::Streaming) _mm_sfence();
}

void ConvertYuyvPicture(YuyvTarget target, uint8_t* destination, int32_t width, int32_t rows,
                        const uint8_t* source) {
  ConvertYuyv(target, HostSimdLevel(), YuyvStoresFor(target, width, rows), destination, width, rows,
              source);
}

// Here `destination` is the first row written, whichever way the stride runs. There is no fence:
// after Streaming stores the caller has to call FinishYuyvStores once its last stretch is written.
void ConvertYuyvRows(YuyvTarget target, const uint8_t* source, ptrdiff_t sourceStride,
                     uint8_t* destination, ptrdiff_t destinationStride, int32_t width, int32_t rows,
                     YuyvStores stores) {
  if (width <= 0 || rows <= 0) return;
  ConvertRows(RowKernel(target, HostSimdLevel(), stores), source, sourceStride, destination,
              destinationStride, width, rows);
}

// The destination needs width * rows * 3 bytes and is filled bottom-up.
void ConvertYuyvToBgr24(uint8_t* destination, int32_t width, int32_t rows, const uint8_t* source) {
  ConvertYuyvPicture(YuyvTarget::Bgr24, destination, width, rows, source);
}

void ConvertYuyvToRgb565(uint8_t* destination, int32_t width, int32_t rows, const uint8_t* source) {
  ConvertYuyvPicture(YuyvTarget::Rgb565, destination, width, rows, source);
}

void ConvertYuyvToGray8(uint8_t* destination, int32_t width, int32_t rows, const uint8_t* source) {
  ConvertYuyvPicture(YuyvTarget::Gray8, destination, width, rows, source);
}

void ConvertYuyvToBgrx32(uint8_t* destination, int32_t width, int32_t rows, const uint8_t* source) {
  ConvertYuyvPicture(YuyvTarget::Bgrx32, destination, width, rows, source);
}

}  // namespace talcore
