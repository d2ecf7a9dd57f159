// Decoder lifetime, the choice of stages, and the scan decode: each MCU row in stretches of
// MCUs, Huffman-decoded block by block into the MCU-row buffer, inverse-transformed in place,
// then packed into the YUYV picture by the output stage, or packed and converted.
#include "image/jpeg_decoder.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "image/jpeg_bit_reader.h"
#include "image/jpeg_fast_huffman.h"
#include "image/jpeg_huffman_tables.h"
#include "image/jpeg_inverse_transform.h"
#include "image/jpeg_mcu_output.h"
#include "image/jpeg_tables.h"

namespace talcore {

namespace {

// The component of each block of a 4:2:2 MCU, in decoding order.
constexpr int kBlockComponent[4] = {0, 0, 1, 2};
constexpr int kBlockCoefficients = 64;

struct BlockTables {
  const JpegHuffmanEntry* dc;
  const JpegHuffmanEntry* ac;
  const uint32_t* fastDc;
  const FastAcEntry* fastAc;
  const uint8_t* fastAcBits;
};

constexpr BlockTables kTablesBySelector[2] = {
    {kHuffmanLuminanceDc, kHuffmanLuminanceAc, kFastLuminanceDc.data(), kFastLuminanceAc.data(),
     kFastLuminanceAcBits.data()},
    {kHuffmanChrominanceDc, kHuffmanChrominanceAc, kFastChrominanceDc.data(),
     kFastChrominanceAc.data(), kFastChrominanceAcBits.data()}};

// Decodes one block's coefficients into `block` (all zero on entry) in natural order. Returns
// whether any AC coefficient is non-zero.
inline bool DecodeBlock(JpegBitReader& r, const BlockTables& tables, int32_t& predictor,
                        int16_t* block) {
  EnsureJpegBits(r);
  const uint32_t fastDc = tables.fastDc[r.bits >> (64 - kFastHuffmanBits)];
  int32_t difference;
  if (fastDc != 0) {
    SkipJpegBits(r, static_cast<int>(fastDc & 0xFF));
    difference = static_cast<int16_t>(fastDc >> 16);
  } else {
    const JpegHuffmanEntry& dc = LookupJpegCode(tables.dc, r.bits);
    SkipJpegBits(r, dc.Length);
    difference = dc.Run != 0 ? TakeJpegValue(r, dc.Run) : 0;
  }
  predictor =
      static_cast<int32_t>(static_cast<uint32_t>(predictor) + static_cast<uint32_t>(difference));
  block[0] = static_cast<int16_t>(predictor);

  int32_t acBits = 0;
  // Unsigned and pointer-wide, so that it indexes without a widening.
  for (size_t k = 1; k < 64;) {
    EnsureJpegBits(r);
    const size_t window = r.bits >> (64 - kFastHuffmanBits);
    const FastAcEntry& e = tables.fastAc[window];
    if ((e.run & kFastAcSlow) == 0) [[likely]] {
      k += e.run;
      block[kNaturalOrderTable[k]] = e.value;
      acBits |= e.value;
      ++k;
      if (k < 64) [[likely]] {
        SkipJpegBits(r, tables.fastAcBits[window]);
        block[kNaturalOrderTable[k + e.secondRun]] = e.secondValue;
        acBits |= e.secondValue;
        k += e.advance;
      } else {
        // The first symbol filled the block: the second belongs to the next one.
        SkipJpegBits(r, e.firstBits);
      }
      continue;
    }
    int run, size;
    if (e.bits != 0) {
      // A code that fits the window with a value that does not.
      SkipJpegBits(r, e.bits);
      run = e.run & 15;
      size = e.value;
    } else {
      const JpegHuffmanEntry& ac = LookupJpegCode(tables.ac, r.bits);
      SkipJpegBits(r, ac.Length);
      if (ac.Run == 0 && ac.Size == 0) break;  // end of block
      run = ac.Run;
      size = ac.Size;
    }
    // A run of 15 with no value skips 16 positions, which stay zero.
    const int32_t value = size != 0 ? TakeJpegValue(r, size) : 0;
    k += static_cast<size_t>(run);
    block[kNaturalOrderTable[k]] = static_cast<int16_t>(value);
    acBits |= value;
    ++k;
  }
  return acBits != 0;
}

// Eight plain 16-byte stores, written out: for one block a string store costs far more than it
// saves, and the compiler turns a loop of them into one.
inline void ClearBlock(int16_t* block) {
  const __m128i zero = _mm_setzero_si128();
  auto* b = reinterpret_cast<__m128i*>(block);
  _mm_storeu_si128(b, zero);
  _mm_storeu_si128(b + 1, zero);
  _mm_storeu_si128(b + 2, zero);
  _mm_storeu_si128(b + 3, zero);
  _mm_storeu_si128(b + 4, zero);
  _mm_storeu_si128(b + 5, zero);
  _mm_storeu_si128(b + 6, zero);
  _mm_storeu_si128(b + 7, zero);
}

// The vector transforms get a whole stretch's blocks per call.
constexpr int kBlocksPerStretch = kJpegMcusPerStretch * 4;

// Decodes MCUs firstMcu .. firstMcu + mcuCount - 1 of the current MCU row into their blocks.
void DecodeMcus(JpegDecoder* d, JpegBitReader& reader, int32_t firstMcu, int32_t mcuCount) {
  // What each block of an MCU decodes with, looked up once.
  const BlockTables* tables[4];
  const int16_t* quant[4];
  int32_t predictors[3] = {d->DcPredictors[0], d->DcPredictors[1], d->DcPredictors[2]};
  for (int b = 0; b < 4; ++b) {
    const JpegComponent& component = d->Components[kBlockComponent[b]];
    tables[b] = &kTablesBySelector[component.TableSelector];
    quant[b] = d->QuantTables[component.QuantTable];
  }
  // A local copy, so that the reader lives in registers across the loop.
  JpegBitReader r = reader;
  // Blocks with AC terms, for one call of the inverse transform.
  int16_t* pending[kBlocksPerStretch];
  const int16_t* pendingQuant[kBlocksPerStretch];
  int32_t pendingCount = 0;
  int16_t* block = d->Coefficients + ptrdiff_t{firstMcu} * 4 * kBlockCoefficients;
  for (int32_t m = 0; m < mcuCount; ++m) {
    for (int b = 0; b < 4; ++b) {
      ClearBlock(block);
      if (DecodeBlock(r, *tables[b], predictors[kBlockComponent[b]], block)) {
        pending[pendingCount] = block;
        pendingQuant[pendingCount++] = quant[b];
      } else {
        std::memset(block, DcOnlySample(block[0], quant[b][0]), kBlockCoefficients);
      }
      block += kBlockCoefficients;
    }
  }
  reader = r;
  for (int c = 0; c < 3; ++c) d->DcPredictors[c] = predictors[c];
  d->InverseTransform(pending, pendingQuant, pendingCount);
}

}  // namespace

JpegDecoder* CreateJpegDecoder() {
  auto* decoder = new (std::nothrow) JpegDecoder{};
  if (!decoder) return nullptr;
  __builtin_cpu_init();
  decoder->InverseTransform = __builtin_cpu_supports("avx512bw") ? InverseTransformAvx512
                              : __builtin_cpu_supports("avx2")   ? InverseTransformAvx2
                                                                 : InverseTransformSse2;
  decoder->PackMcu = PackMcuSse2;
  decoder->EmitMcuRow = EmitMcuRow;
  return decoder;
}

void DestroyJpegDecoder(JpegDecoder* decoder) {
  if (!decoder) return;
  delete[] decoder->Coefficients;
  delete decoder;
}

namespace {

// The scan, stretch by stretch, each handed to `output`(MCU row, first MCU, MCU count) once it
// is decoded.
template <typename Output>
void DecodeScan(JpegDecoder* d, Output output) {
  for (int32_t& predictor : d->DcPredictors) predictor = 0;
  JpegBitReader reader{d->Data, d->EntropyStart, d->DataLength, 0, 0};
  const int32_t mcuRows = (d->ImageHeight + kMcuHeight - 1) / kMcuHeight;
  for (int32_t row = 0; row < mcuRows; ++row) {
    for (int32_t first = 0; first < d->McusPerRow; first += kJpegMcusPerStretch) {
      const int32_t count = std::min(kJpegMcusPerStretch, d->McusPerRow - first);
      DecodeMcus(d, reader, first, count);
      output(row, first, count);
    }
  }
  d->ReadPos = reader.pos;
  d->BitBuffer = reader.bits;
  d->BitCount = reader.count;
}

}  // namespace

int DecodeJpegImage(JpegDecoder* decoder, uint8_t* destination) {
  if (!decoder) return 1;
  DecodeScan(decoder, [decoder, destination](int32_t row, int32_t first, int32_t count) {
    decoder->EmitMcuRow(decoder, destination, row, first, count);
  });
  return 0;
}

int DecodeJpegImageConverted(JpegDecoder* decoder, YuyvTarget target, uint8_t* destination) {
  if (!decoder) return 1;
  DecodeScan(decoder, [=](int32_t row, int32_t first, int32_t count) {
    EmitConvertedStretch(decoder, target, destination, row, first, count);
  });
  FinishYuyvStores(YuyvStoresFor(target, decoder->ImageWidth, decoder->ImageHeight));
  return 0;
}

}  // namespace talcore
