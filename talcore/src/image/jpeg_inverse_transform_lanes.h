// The inverse transform in registers of 128-bit lanes, one block in each lane, with exactly the
// arithmetic of the SSE2 form (see there why 16-bit lanes give the reference's samples). It is
// written once over a set of register operations, `Ops`, and included by the AVX2 form (two
// lanes) and the AVX-512 form (four lanes) after their operations, with TALCORE_LANES_TARGET
// naming their instruction set. Every operation works within its lane, so the blocks never
// mix; they may use different quantisation tables.
//
// Ops provides: the register type V and its lane count kLanes; Broadcast32 and Zero; Add16,
// Sub16, Add32, Sub32, Madd16, Mullo16, ShiftLeft32, ShiftRightSigned32, PackSigned32,
// PackUnsigned16; UnpackLo/Hi 8, 16, 32 and 64; LoadLanes (row r of each lane's block) and
// StoreLanes (16 bytes at offset i x 16 of each lane's block).
#pragma once

#include <cstdint>

#define TALCORE_LANES_INLINE __attribute__((target(TALCORE_LANES_TARGET), always_inline)) static

namespace talcore {

namespace {

// Everything but TransformAll is inlined into it, so that the values stay in registers.
template <typename Ops>
struct LaneTransform {
  using V = typename Ops::V;

  // In each lane, eight 16-bit words as two registers of four 32-bit values.
  struct Wide {
    V lo, hi;
  };

  // A 32-bit lane with `first` in its low word and `second` in its high word: the multiplier
  // of a pmaddwd over operands interleaved as (first operand, second operand).
  TALCORE_LANES_INLINE V Pair(int16_t first, int16_t second) {
    return Ops::Broadcast32(static_cast<int32_t>(
        static_cast<uint16_t>(first) | static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
  }

  TALCORE_LANES_INLINE Wide Add(Wide a, Wide b) {
    return {Ops::Add32(a.lo, b.lo), Ops::Add32(a.hi, b.hi)};
  }
  TALCORE_LANES_INLINE Wide Sub(Wide a, Wide b) {
    return {Ops::Sub32(a.lo, b.lo), Ops::Sub32(a.hi, b.hi)};
  }

  // x * cx + y * cy per lane, with x and y the low 16 bits of each operand.
  TALCORE_LANES_INLINE Wide MulAdd(V x, V y, V constants) {
    return {Ops::Madd16(Ops::UnpackLo16(x, y), constants),
            Ops::Madd16(Ops::UnpackHi16(x, y), constants)};
  }

  // (a + b) << 13 plus `round`, in 32-bit lanes.
  TALCORE_LANES_INLINE Wide ShiftedSum(V sum, V round) {
    const V zero = Ops::Zero();
    return {Ops::Add32(Ops::ShiftRightSigned32(Ops::UnpackLo16(zero, sum), 3), round),
            Ops::Add32(Ops::ShiftRightSigned32(Ops::UnpackHi16(zero, sum), 3), round)};
  }

  // The eight undescaled outputs of eight columns (or rows) at once, in natural order; the
  // rounding constant is already added to every output.
  TALCORE_LANES_INLINE void Butterfly(const V in[8], V round, Wide out[8]) {
    const V s26 = Ops::Add16(in[2], in[6]);
    const Wide t3 = MulAdd(s26, in[2], Pair(4433, 6270));
    const Wide t2 = MulAdd(s26, in[6], Pair(4433, -15137));
    const Wide t0 = ShiftedSum(Ops::Add16(in[0], in[4]), round);
    const Wide t1 = ShiftedSum(Ops::Sub16(in[0], in[4]), round);
    const Wide e10 = Add(t0, t3), e13 = Sub(t0, t3), e11 = Add(t1, t2), e12 = Sub(t1, t2);

    const V a0 = in[7], a1 = in[5], a2 = in[3], a3 = in[1];
    const V s02 = Ops::Add16(a0, a2);
    const V s13 = Ops::Add16(a1, a3);
    const V s03 = Ops::Add16(a0, a3);
    const V s12 = Ops::Add16(a1, a2);
    const V all = Ops::Add16(s02, s13);
    // m3 = z5 - (a0 + a2) * c and m4 = z5 - (a1 + a3) * c, with z5 = (a0 + a1 + a2 + a3) * c.
    const Wide m3 = MulAdd(all, s02, Pair(9633, -16069));
    const Wide m4 = MulAdd(all, s13, Pair(9633, -3196));
    const Wide o0 = Add(MulAdd(a0, s03, Pair(2446, -7373)), m3);
    const Wide o1 = Add(MulAdd(a1, s12, Pair(16819, -20995)), m4);
    const Wide o2 = Add(MulAdd(a2, s12, Pair(25172, -20995)), m3);
    const Wide o3 = Add(MulAdd(a3, s03, Pair(12299, -7373)), m4);

    out[0] = Add(e10, o3);
    out[7] = Sub(e10, o3);
    out[1] = Add(e11, o2);
    out[6] = Sub(e11, o2);
    out[2] = Add(e12, o1);
    out[5] = Sub(e12, o1);
    out[3] = Add(e13, o0);
    out[4] = Sub(e13, o0);
  }

  // Bits 11..26 of each lane, as a signed 16-bit value: the first pass's descale, truncated.
  TALCORE_LANES_INLINE V DescalePass1(Wide x) {
    const V lo = Ops::ShiftRightSigned32(Ops::ShiftLeft32(x.lo, 5), 16);
    const V hi = Ops::ShiftRightSigned32(Ops::ShiftLeft32(x.hi, 5), 16);
    return Ops::PackSigned32(lo, hi);
  }

  // Bits 18..27 of each lane read as a signed 10-bit value, plus 128: the range limit is then
  // the unsigned saturation of the final pack.
  TALCORE_LANES_INLINE V DescalePass2(Wide x) {
    const V lo = Ops::ShiftRightSigned32(Ops::ShiftLeft32(x.lo, 4), 22);
    const V hi = Ops::ShiftRightSigned32(Ops::ShiftLeft32(x.hi, 4), 22);
    return Ops::Add16(Ops::PackSigned32(lo, hi), Ops::Broadcast16(128));
  }

  TALCORE_LANES_INLINE void Transpose8x8(V v[8]) {
    const V a0 = Ops::UnpackLo16(v[0], v[1]), a1 = Ops::UnpackHi16(v[0], v[1]);
    const V a2 = Ops::UnpackLo16(v[2], v[3]), a3 = Ops::UnpackHi16(v[2], v[3]);
    const V a4 = Ops::UnpackLo16(v[4], v[5]), a5 = Ops::UnpackHi16(v[4], v[5]);
    const V a6 = Ops::UnpackLo16(v[6], v[7]), a7 = Ops::UnpackHi16(v[6], v[7]);
    const V b0 = Ops::UnpackLo32(a0, a2), b1 = Ops::UnpackHi32(a0, a2);
    const V b2 = Ops::UnpackLo32(a1, a3), b3 = Ops::UnpackHi32(a1, a3);
    const V b4 = Ops::UnpackLo32(a4, a6), b5 = Ops::UnpackHi32(a4, a6);
    const V b6 = Ops::UnpackLo32(a5, a7), b7 = Ops::UnpackHi32(a5, a7);
    v[0] = Ops::UnpackLo64(b0, b4);
    v[1] = Ops::UnpackHi64(b0, b4);
    v[2] = Ops::UnpackLo64(b1, b5);
    v[3] = Ops::UnpackHi64(b1, b5);
    v[4] = Ops::UnpackLo64(b2, b6);
    v[5] = Ops::UnpackHi64(b2, b6);
    v[6] = Ops::UnpackLo64(b3, b7);
    v[7] = Ops::UnpackHi64(b3, b7);
  }

  // One block per lane, in place.
  TALCORE_LANES_INLINE void TransformGroup(int16_t* const blocks[Ops::kLanes],
                                           const int16_t* const quantTables[Ops::kLanes]) {
    V rows[8];
    for (int r = 0; r < 8; ++r) {
      rows[r] = Ops::Mullo16(Ops::LoadLanes(blocks, r), Ops::LoadLanes(quantTables, r));
    }

    // Pass 1: word c of each lane is column c.
    Wide wide[8];
    Butterfly(rows, Ops::Broadcast32(1 << 10), wide);
    for (int r = 0; r < 8; ++r) rows[r] = DescalePass1(wide[r]);

    // Pass 2: word r of each lane is workspace row r.
    Transpose8x8(rows);
    Butterfly(rows, Ops::Broadcast32(1 << 17), wide);
    V columns[8];
    for (int c = 0; c < 8; ++c) columns[c] = DescalePass2(wide[c]);

    const V p01 = Ops::PackUnsigned16(columns[0], columns[1]);
    const V p23 = Ops::PackUnsigned16(columns[2], columns[3]);
    const V p45 = Ops::PackUnsigned16(columns[4], columns[5]);
    const V p67 = Ops::PackUnsigned16(columns[6], columns[7]);
    const V u0 = Ops::UnpackLo8(p01, p23), u1 = Ops::UnpackHi8(p01, p23);
    const V u2 = Ops::UnpackLo8(p45, p67), u3 = Ops::UnpackHi8(p45, p67);
    const V v0 = Ops::UnpackLo8(u0, u1), v1 = Ops::UnpackHi8(u0, u1);
    const V v2 = Ops::UnpackLo8(u2, u3), v3 = Ops::UnpackHi8(u2, u3);
    Ops::StoreLanes(blocks, 0, Ops::UnpackLo32(v0, v2));
    Ops::StoreLanes(blocks, 1, Ops::UnpackHi32(v0, v2));
    Ops::StoreLanes(blocks, 2, Ops::UnpackLo32(v1, v3));
    Ops::StoreLanes(blocks, 3, Ops::UnpackHi32(v1, v3));
  }

  __attribute__((target(TALCORE_LANES_TARGET))) static void TransformAll(
      int16_t* const* blocks, const int16_t* const* quantTables, int32_t count) {
    int32_t i = 0;
    for (; i + Ops::kLanes <= count; i += Ops::kLanes) {
      TransformGroup(blocks + i, quantTables + i);
    }
    if (i == count) return;
    // The last few blocks with the final one repeated in the spare lanes: every lane reads its
    // block before any lane writes, and lanes with the same block write the same samples.
    int16_t* lastBlocks[Ops::kLanes];
    const int16_t* lastTables[Ops::kLanes];
    for (int lane = 0; lane < Ops::kLanes; ++lane) {
      const int32_t b = i + lane < count ? i + lane : count - 1;
      lastBlocks[lane] = blocks[b];
      lastTables[lane] = quantTables[b];
    }
    TransformGroup(lastBlocks, lastTables);
  }
};

}  // namespace

}  // namespace talcore

#undef TALCORE_LANES_INLINE
