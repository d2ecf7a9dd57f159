// Row kernels behind the YUYV conversions: one source row of `width` pixels into one
// destination row, in each instruction set. The vector kernels hand the tail of a row that is
// shorter than their vector to the scalar kernel.
#pragma once

#include <cstdint>

namespace talcore {

using YuyvRowKernel = void (*)(const uint8_t* source, uint8_t* destination, int width);

void YuyvToBgr24RowScalar(const uint8_t* source, uint8_t* destination, int width);
void YuyvToRgb565RowScalar(const uint8_t* source, uint8_t* destination, int width);
void YuyvToGray8RowScalar(const uint8_t* source, uint8_t* destination, int width);
void YuyvToBgrx32RowScalar(const uint8_t* source, uint8_t* destination, int width);

void YuyvToBgr24RowSsse3(const uint8_t* source, uint8_t* destination, int width);
void YuyvToRgb565RowSsse3(const uint8_t* source, uint8_t* destination, int width);
void YuyvToGray8RowSsse3(const uint8_t* source, uint8_t* destination, int width);
void YuyvToBgrx32RowSsse3(const uint8_t* source, uint8_t* destination, int width);

void YuyvToBgr24RowAvx2(const uint8_t* source, uint8_t* destination, int width);
void YuyvToRgb565RowAvx2(const uint8_t* source, uint8_t* destination, int width);
void YuyvToGray8RowAvx2(const uint8_t* source, uint8_t* destination, int width);
void YuyvToBgrx32RowAvx2(const uint8_t* source, uint8_t* destination, int width);

// AVX-512 has kernels of its own only where they beat the AVX2 ones by a margin: 24-bit colour,
// through the cache and past it. The streaming form writes past the cache wherever the
// destination row allows it (an even address); a conversion that uses it ends with a store
// fence.
void YuyvToBgr24RowAvx512(const uint8_t* source, uint8_t* destination, int width);
void YuyvToBgr24RowAvx512Streaming(const uint8_t* source, uint8_t* destination, int width);

}  // namespace talcore
