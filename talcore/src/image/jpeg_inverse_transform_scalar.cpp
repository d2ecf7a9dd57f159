// The inverse transform one value at a time: the reference the vector forms are held to. Sums
// are taken in unsigned 32-bit arithmetic so that they wrap instead of overflowing.
#include "image/jpeg_inverse_transform.h"

namespace talcore {

namespace {

constexpr int32_t kFix0541196100 = 4433;
constexpr int32_t kFix0765366865 = 6270;
constexpr int32_t kFix1847759065 = 15137;
constexpr int32_t kFix1175875602 = 9633;
constexpr int32_t kFix0298631336 = 2446;
constexpr int32_t kFix2053119869 = 16819;
constexpr int32_t kFix3072711026 = 25172;
constexpr int32_t kFix1501321110 = 12299;
constexpr int32_t kFix0899976223 = 7373;
constexpr int32_t kFix2562915447 = 20995;
constexpr int32_t kFix1961570560 = 16069;
constexpr int32_t kFix0390180644 = 3196;

constexpr int kConstBits = 13;
constexpr uint32_t kPass1Round = 1u << 10;
constexpr int kPass1Shift = 11;
constexpr uint32_t kPass2Round = 1u << 17;
constexpr int kPass2Shift = 18;

// The product of the low 16 bits of `operand`, sign-extended, and a constant.
uint32_t Mul(uint32_t operand, int32_t constant) {
  return static_cast<uint32_t>(int32_t{static_cast<int16_t>(operand)} * constant);
}

int32_t Descale(uint32_t value, uint32_t round, int shift) {
  return static_cast<int32_t>(value + round) >> shift;
}

// One column or row: in[0..7] to the eight undescaled outputs in natural order.
void Butterfly(const uint32_t in[8], uint32_t out[8]) {
  const uint32_t z1 = Mul(in[2] + in[6], kFix0541196100);
  const uint32_t t2 = z1 - Mul(in[6], kFix1847759065);
  const uint32_t t3 = z1 + Mul(in[2], kFix0765366865);
  const uint32_t t0 = (in[0] + in[4]) << kConstBits;
  const uint32_t t1 = (in[0] - in[4]) << kConstBits;
  const uint32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;

  const uint32_t a0 = in[7], a1 = in[5], a2 = in[3], a3 = in[1];
  const uint32_t z5 = Mul(a0 + a2 + a1 + a3, kFix1175875602);
  const uint32_t m1 = Mul(a0 + a3, -kFix0899976223);
  const uint32_t m2 = Mul(a1 + a2, -kFix2562915447);
  const uint32_t m3 = z5 - Mul(a0 + a2, kFix1961570560);
  const uint32_t m4 = z5 - Mul(a1 + a3, kFix0390180644);
  const uint32_t o0 = Mul(a0, kFix0298631336) + m1 + m3;
  const uint32_t o1 = Mul(a1, kFix2053119869) + m2 + m4;
  const uint32_t o2 = Mul(a2, kFix3072711026) + m2 + m3;
  const uint32_t o3 = Mul(a3, kFix1501321110) + m1 + m4;

  out[0] = e10 + o3;
  out[7] = e10 - o3;
  out[1] = e11 + o2;
  out[6] = e11 - o2;
  out[2] = e12 + o1;
  out[5] = e12 - o1;
  out[3] = e13 + o0;
  out[4] = e13 - o0;
}

uint8_t RangeLimit(int32_t value) {
  return kRangeLimitTable[(value & 1023) + kRangeLimitCentre];
}

// One block in place: `output` is the block's own first 64 bytes.
void TransformOne(const int16_t* coefficients, uint8_t* output, const int16_t* quantTable) {
  int32_t workspace[64];
  for (int c = 0; c < 8; ++c) {
    bool acZero = true;
    for (int r = 1; r < 8; ++r) acZero = acZero && coefficients[r * 8 + c] == 0;
    if (acZero) {
      const uint32_t dc = static_cast<uint32_t>(int32_t{coefficients[c]} * quantTable[c]) << 2;
      for (int r = 0; r < 8; ++r) workspace[r * 8 + c] = static_cast<int32_t>(dc);
      continue;
    }
    uint32_t in[8], out[8];
    for (int r = 0; r < 8; ++r) {
      in[r] = static_cast<uint32_t>(int32_t{coefficients[r * 8 + c]} * quantTable[r * 8 + c]);
    }
    Butterfly(in, out);
    for (int r = 0; r < 8; ++r) workspace[r * 8 + c] = Descale(out[r], kPass1Round, kPass1Shift);
  }

  // Every coefficient has been read: from here on `output` may overwrite them.
  for (int r = 0; r < 8; ++r) {
    const int32_t* w = workspace + r * 8;
    uint8_t* row = output + r * 8;
    if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
      const uint8_t sample = RangeLimit(Descale(static_cast<uint32_t>(w[0]), 16, 5));
      for (int c = 0; c < 8; ++c) row[c] = sample;
      continue;
    }
    uint32_t in[8], out[8];
    for (int c = 0; c < 8; ++c) in[c] = static_cast<uint32_t>(w[c]);
    Butterfly(in, out);
    for (int c = 0; c < 8; ++c) row[c] = RangeLimit(Descale(out[c], kPass2Round, kPass2Shift));
  }
}

}  // namespace

void InverseTransformScalar(int16_t* const* blocks, const int16_t* const* quantTables,
                            int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    TransformOne(blocks[i], reinterpret_cast<uint8_t*>(blocks[i]), quantTables[i]);
  }
}

}  // namespace talcore
