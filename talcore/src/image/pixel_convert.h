// Conversions of the camera's packed YUYV 4:2:2 frames (Y0 U Y1 V, top row first) into the
// library's bottom-up pictures, whose row stride is exactly width x bytes per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talcore {

// 24-bit blue, green, red.
void ConvertYuyvToBgr24(uint8_t* destination, int32_t width, int32_t rows, const uint8_t* source);
// One little-endian word per pixel: red 15-11, green 10-5, blue 4-0.
void ConvertYuyvToRgb565(uint8_t* destination, int32_t width, int32_t rows, const uint8_t* source);
// The luminance samples unchanged.
void ConvertYuyvToGray8(uint8_t* destination, int32_t width, int32_t rows, const uint8_t* source);
// Blue, green, red, 0.
void ConvertYuyvToBgrx32(uint8_t* destination, int32_t width, int32_t rows, const uint8_t* source);

enum class YuyvTarget : uint8_t { Bgr24, Rgb565, Gray8, Bgrx32 };

// The instruction sets the row kernels come in. The public conversions use the best one the
// processor runs; tests and benchmarks pick one to compare them with the scalar reference.
enum class SimdLevel : uint8_t { Scalar, Ssse3, Avx2, Avx512 };

SimdLevel HostSimdLevel();
int BytesPerPixel(YuyvTarget target);

// How the vector kernels write the picture: through the cache, or past it with streaming
// stores, which spare a picture larger than the cache the reads of its destination lines and
// leave the cache to its source. Only the AVX-512 kernel for 24-bit colour has a streaming
// form; the others write through the cache either way.
enum class YuyvStores : uint8_t { Cached, Streaming };

// Pictures of this many bytes or more are written with streaming stores. Measured (the
// conversion bench's store cases, 24-bit colour): past the cache takes 1.3-1.5 times as long
// for a 2560 x 720 frame (5.5 MB), 1.0-1.2 times at 2560 x 1200 (9.2 MB), 0.65-0.75 times at
// 2560 x 1440 (11.1 MB) and 0.55-0.6 times at 2560 x 1920 (14.7 MB).
inline constexpr int64_t kStreamingPictureBytes = int64_t{10} << 20;

// An odd width converts its lone last pixel with neutral chroma (its own luminance as grey),
// so every destination byte is written and nothing past the source row is read. A width or
// row count of zero or less writes nothing.
void ConvertYuyv(YuyvTarget target, SimdLevel level, YuyvStores stores, uint8_t* destination,
                 int32_t width, int32_t rows, const uint8_t* source);

// What the four conversions above do: the best kernels for this processor, writing past the
// cache from kStreamingPictureBytes on.
void ConvertYuyvPicture(YuyvTarget target, uint8_t* destination, int32_t width, int32_t rows,
                        const uint8_t* source);

// The row loop on its own, for pictures converted a band at a time: `rows` source rows of
// `width` pixels, `sourceStride` bytes apart, into destination rows `destinationStride` bytes
// apart (negative to fill a bottom-up picture upwards), with the best kernels for this
// processor, through the cache or, for a band of a large picture, past it.
void ConvertYuyvRows(YuyvTarget target, const uint8_t* source, ptrdiff_t sourceStride,
                     uint8_t* destination, ptrdiff_t destinationStride, int32_t width, int32_t rows,
                     YuyvStores stores = YuyvStores::Cached);

// The store kind for a whole picture of `width` x `rows` pixels in `target`. A picture converted
// band by band with streaming stores ends with a store fence (FinishYuyvStores).
YuyvStores YuyvStoresFor(YuyvTarget target, int32_t width, int32_t rows);
void FinishYuyvStores(YuyvStores stores);

}  // namespace talcore
