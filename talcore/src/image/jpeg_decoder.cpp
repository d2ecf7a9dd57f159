// Decoder lifetime, the choice of stages, and the scan decode: Huffman decoding of each block
// into the MCU-row buffer, its inverse transform in place, then the row's output stage.
#include "image/jpeg_decoder.h"

#include <cstring>
#include <new>

#include "image/jpeg_bit_reader.h"
#include "image/jpeg_fast_ac.h"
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
  const uint32_t* fastAc;
};

constexpr BlockTables kTablesBySelector[2] = {
    {kHuffmanLuminanceDc, kHuffmanLuminanceAc, kFastLuminanceAc.data()},
    {kHuffmanChrominanceDc, kHuffmanChrominanceAc, kFastChrominanceAc.data()}};

// Decodes one block's coefficients into `block` (all zero on entry) in natural order. Returns
// whether any AC coefficient is non-zero.
inline bool DecodeBlock(JpegBitReader& r, const BlockTables& tables, int32_t& predictor,
                        int16_t* block) {
  EnsureJpegBits(r);
  const JpegHuffmanEntry& dc = LookupJpegCode(tables.dc, r.bits);
  SkipJpegBits(r, dc.Length);
  if (dc.Run != 0) {
    predictor = static_cast<int32_t>(static_cast<uint32_t>(predictor) +
                                     static_cast<uint32_t>(TakeJpegValue(r, dc.Run)));
  }
  block[0] = static_cast<int16_t>(predictor);

  int32_t acBits = 0;
  for (int k = 1; k < 64;) {
    EnsureJpegBits(r);
    const uint32_t fast = tables.fastAc[r.bits >> (64 - kFastAcBits)];
    const uint32_t consumed = fast & 0xFF;
    const uint32_t kind = (fast >> 8) & 0xFF;
    int run;
    int32_t value;
    if (consumed != 0 && kind < kFastAcCodeOnly) {
      SkipJpegBits(r, static_cast<int>(consumed));
      run = static_cast<int>(kind);
      value = static_cast<int16_t>(fast >> 16);
    } else {
      int size;
      if (consumed != 0) {
        SkipJpegBits(r, static_cast<int>(consumed));
        if (kind == kFastAcEndOfBlock) break;
        run = static_cast<int>(kind & 15);
        size = static_cast<int>(fast >> 16);
      } else {
        const JpegHuffmanEntry& ac = LookupJpegCode(tables.ac, r.bits);
        SkipJpegBits(r, ac.Length);
        if (ac.Run == 0 && ac.Size == 0) break;  // end of block
        run = ac.Run;
        size = ac.Size;
      }
      // A run of 15 with no value skips 16 positions, which stay zero.
      value = size != 0 ? TakeJpegValue(r, size) : 0;
    }
    k += run;
    block[kNaturalOrderTable[k]] = static_cast<int16_t>(value);
    acBits |= value;
    ++k;
  }
  return acBits != 0;
}

void DecodeMcuRow(JpegDecoder* d, JpegBitReader& r) {
  int16_t* block = d->Coefficients;
  for (int32_t m = 0; m < d->McusPerRow; ++m) {
    for (int c : kBlockComponent) {
      std::memset(block, 0, kBlockCoefficients * sizeof *block);
      const bool acNonZero = DecodeBlock(r, kTablesBySelector[d->Components[c].TableSelector],
                                         d->DcPredictors[c], block);
      const int16_t* quant = d->QuantTables[d->Components[c].QuantTable];
      auto* samples = reinterpret_cast<uint8_t*>(block);
      if (acNonZero) {
        d->InverseTransform(block, samples, quant);
      } else {
        std::memset(samples, DcOnlySample(block[0], quant[0]), kBlockCoefficients);
      }
      block += kBlockCoefficients;
    }
  }
}

}  // namespace

JpegDecoder* CreateJpegDecoder() {
  auto* decoder = new (std::nothrow) JpegDecoder{};
  if (!decoder) return nullptr;
  __builtin_cpu_init();
  decoder->InverseTransform =
      __builtin_cpu_supports("avx2") ? InverseTransformAvx2 : InverseTransformSse2;
  decoder->PackMcu = PackMcuSse2;
  decoder->EmitMcuRow = EmitMcuRow;
  return decoder;
}

void DestroyJpegDecoder(JpegDecoder* decoder) {
  if (!decoder) return;
  delete[] decoder->Coefficients;
  delete decoder;
}

int DecodeJpegImage(JpegDecoder* decoder, uint8_t* destination) {
  if (!decoder) return 1;
  JpegDecoder* d = decoder;
  for (int32_t& predictor : d->DcPredictors) predictor = 0;
  JpegBitReader reader{d->Data, d->EntropyStart, d->DataLength, 0, 0};
  const int32_t mcuRows = (d->ImageHeight + kMcuHeight - 1) / kMcuHeight;
  for (int32_t row = 0; row < mcuRows; ++row) {
    DecodeMcuRow(d, reader);
    d->EmitMcuRow(d, destination, row);
  }
  d->ReadPos = reader.pos;
  d->BitBuffer = reader.bits;
  d->BitCount = reader.count;
  return 0;
}

}  // namespace talcore
