// The JPEG decoder against libjpeg-turbo's integer-transform raw output on camera-style
// streams, its own rules where it parts from libjpeg-turbo (cut data, marker pairs inside the
// data), the header checks, and its parts: Huffman trees, bit reader, inverse transform and
// MCU packing.
#include "image/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "image/jpeg_bit_reader.h"
#include "image/jpeg_huffman_tables.h"
#include "image/jpeg_inverse_transform.h"
#include "image/jpeg_mcu_output.h"
#include "mjpeg_reference_codec.h"

namespace {

using namespace talcore;
using mjpegref::Bytes;

// Ties the decoder's release to scope, so a test that leaves early through a failed ASSERT still
// hands it to DestroyJpegDecoder.
struct DecoderDeleter {
  void operator()(JpegDecoder* d) const { DestroyJpegDecoder(d); }
};
using DecoderPtr = std::unique_ptr<JpegDecoder, DecoderDeleter>;

DecoderPtr NewDecoder() {
  // EXPECT is used because ASSERT returns void on failure and cannot stand in a function that
  // returns a value.
  DecoderPtr d(CreateJpegDecoder());
  EXPECT_NE(d, nullptr);
  return d;
}

// Decodes into a buffer filled with `fill` first, so bytes the decoder leaves alone show.
Bytes Decode(JpegDecoder* d, const Bytes& stream, uint8_t fill = 0xA5) {
  int32_t width = -1, height = -1;
  // The parse has to come first: it sets OutputImageBytes, which sizes the buffer, and
  // DecodeJpegImage is given neither a stream nor a size.
  EXPECT_EQ(
      ParseJpegHeaders(d, stream.data(), static_cast<int32_t>(stream.size()), &width, &height), 0);
  Bytes out(static_cast<size_t>(d->OutputImageBytes), fill);
  EXPECT_EQ(DecodeJpegImage(d, out.data()), 0);
  return out;
}

// Uses one quality for both quantisation tables. The result carries no Huffman tables, which the
// decoder under test requires and the reference decoder cannot do without. The seed picks the
// picture, so two calls with different seeds give frames that cannot be mistaken for each other.
Bytes Encode(int width, int height, int quality, uint32_t seed = 1) {
  mjpegref::EncodeOptions options;
  options.tables = mjpegref::CameraQuantTables(quality);
  return mjpegref::EncodeCameraStyle(mjpegref::SyntheticYuyv(width, height, seed), width, height,
                                     options);
}

// Takes two streams because the two decoders need different ones: ParseJpegHeaders answers 1 to a
// stream with Huffman tables, while the reference gets one that has them. Both must describe the
// same picture with the same quantisation tables. An empty FirstDifference means equal pictures.
void ExpectMatchesReference(JpegDecoder* d, const Bytes& stream, const Bytes& referenceStream) {
  const mjpegref::Picture expected = mjpegref::ReferenceDecode(referenceStream);
  const Bytes actual = Decode(d, stream);
  EXPECT_EQ(d->ImageWidth, expected.width);
  EXPECT_EQ(d->ImageHeight, expected.height);
  EXPECT_EQ(mjpegref::FirstDifference(actual, expected.yuyv, expected.width), "");
}

TEST(JpegDecoderTest, MatchesLibjpegTurboOnCameraStyleStreams) {
  struct Case {
    const char* name;
    int width, height;
    int lumaQuality, chromaQuality;
    // Table values multiplied by these; above 255 they are written with 16-bit precision.
    int lumaScale, chromaScale;
    // Marker code and payload of extra segments. A payload holding zero bytes is built with an
    // explicit length, as the 8 bytes of the APP1 case, because a plain literal would end at the
    // first zero.
    std::vector<std::pair<int, std::string>> markers;
    bool mergeTables;
  } cases[] = {
      {"camera default", 640, 480, 75, 75, 1, 1, {}, false},
      {"coarsest", 320, 240, 0, 0, 1, 1, {}, false},
      {"finest: every table value 1", 160, 120, 100, 100, 1, 1, {}, false},
      {"16-bit tables", 176, 144, 10, 0, 4, 8, {}, false},
      {"16-bit luminance, 8-bit chrominance", 176, 144, 0, 60, 3, 1, {}, false},
      {"tables in one segment", 352, 288, 40, 20, 1, 1, {}, true},
      {"APP1 and comment segments",
       240,
       176,
       75,
       75,
       1,
       1,
       {{JPEG_APP0 + 1, std::string("Exif\0\0MM", 8)}, {JPEG_COM, "a comment"}},
       false},
      {"height cut inside an MCU row", 240, 180, 90, 90, 1, 1, {}, false},
      {"width cut inside an MCU", 180, 240, 60, 60, 1, 1, {}, false},
      {"wide strip", 2560, 64, 75, 75, 1, 1, {}, false},
  };
  // One decoder for all, as one open device decodes every frame.
  const DecoderPtr d = NewDecoder();
  // Advances with each case, so a picture or coefficient left over in the shared decoder from the
  // previous case would show as a difference.
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mjpegref::EncodeOptions options;
    // Element 0 is the luminance table and element 1 the chrominance table, each taken from its
    // own quality.
    options.tables = {mjpegref::CameraQuantTables(c.lumaQuality)[0],
                      mjpegref::CameraQuantTables(c.chromaQuality)[1]};
    for (uint16_t& v : options.tables[0]) v = static_cast<uint16_t>(v * c.lumaScale);
    for (uint16_t& v : options.tables[1]) v = static_cast<uint16_t>(v * c.chromaScale);
    options.markers = c.markers;
    Bytes stream = mjpegref::EncodeCameraStyle(mjpegref::SyntheticYuyv(c.width, c.height, seed++),
                                               c.width, c.height, options);
    int wideTables = 0;
    for (const auto& s : mjpegref::Segments(stream)) {
      // Byte 4 of a table segment holds the precision in its high four bits and the table number
      // in the low four: 0x10 is a 16-bit table 0, 0x01 an 8-bit table 1. This reads only the
      // first table of a segment, so the count has to be taken before the tables are merged.
      wideTables += s.marker == 0xFFDB && stream[s.start + 4] >= 16;
    }
    // Confirms that scaling really pushed a table over 255 and that unscaled tables stayed at 8
    // bits. Scales 4 and 8 expect two wide tables, 3 and 1 expect one.
    EXPECT_EQ(wideTables, (c.lumaScale > 1) + (c.chromaScale > 1));
    if (c.mergeTables) {
      stream = mjpegref::WithMergedQuantTables(stream);
      int tableSegments = 0;
      for (const auto& s : mjpegref::Segments(stream)) tableSegments += s.marker == 0xFFDB;
      // Without this check a merge that did nothing would leave the case repeating the
      // separate-table path.
      ASSERT_EQ(tableSegments, 1);
    }
    ExpectMatchesReference(d.get(), stream, mjpegref::WithHuffmanTables(stream));
  }
}

TEST(JpegDecoderTest, QuantTablesPersistFromFrameToFrame) {
  const DecoderPtr d = NewDecoder();
  const Bytes coarse = Encode(128, 64, 20, 1);
  const Bytes fine = Encode(128, 64, 90, 2);
  // Each frame with its own tables.
  ExpectMatchesReference(d.get(), coarse, mjpegref::WithHuffmanTables(coarse));
  // The order matters: the fine frame must be the last one decoded, since its tables are the ones
  // the bare frame is expected to inherit.
  ExpectMatchesReference(d.get(), fine, mjpegref::WithHuffmanTables(fine));
  // A frame without tables takes the previous frame's, here the fine ones.
  const Bytes bare = mjpegref::WithoutSegments(Encode(128, 64, 20, 3), 0xFFDB);
  // Gathers the fine frame's table segments whole, marker and length included, so they can be put
  // into another stream unchanged.
  Bytes fineTables;
  for (const auto& s : mjpegref::Segments(fine)) {
    if (s.marker == 0xFFDB)
      fineTables.insert(fineTables.end(), fine.begin() + s.start, fine.begin() + s.start + s.size);
  }
  // The bare frame was encoded at quality 20 but is dequantised with the quality 90 tables, so
  // neither decoder restores the source picture. What counts is that both apply the same tables; a
  // decoder that fell back to the coarse ones would differ here.
  const Bytes reference = mjpegref::WithSegmentBefore(bare, 0xFFC0, fineTables);
  ExpectMatchesReference(d.get(), bare, mjpegref::WithHuffmanTables(reference));
}

TEST(JpegDecoderTest, CutEntropyDataDecodesAsIfFollowedByZeroBytes) {
  const DecoderPtr d = NewDecoder();
  const Bytes stream = Encode(160, 120, 75);
  const size_t entropyStart = mjpegref::EntropyStart(stream);
  // Cuts with no entropy data at all, with a single byte, about halfway, and with just the last
  // byte gone.
  std::vector<size_t> cuts = {entropyStart, entropyStart + 1, (entropyStart + stream.size()) / 2,
                              stream.size() - 1};
  // A cut between the two bytes of a stuffed 0xFF 0x00 leaves a lone 0xFF at the end.
  for (size_t i = stream.size() / 3; i + 1 < stream.size(); ++i) {
    if (stream[i] == 0xFF && stream[i + 1] == 0x00) {
      // A length of i + 1 keeps the 0xFF at index i and drops the 0x00 after it.
      cuts.push_back(i + 1);
      break;
    }
  }
  // Four fixed cuts plus the one inside a stuffed pair. A count of 4 would mean that no such pair
  // was found and the lone 0xFF went untested.
  ASSERT_EQ(cuts.size(), 5u);
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const Bytes truncated(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
    Bytes padded = truncated;
    // The padding has to outlast the picture. In the standard tables a run of zero bits costs a
    // luminance block 2 + 63 x 3 = 191 bits and a chrominance block 4. The 150 MCUs here hold 300
    // blocks of each kind, which makes 58500 bits, under 8 KiB even when all entropy data is cut.
    padded.resize(padded.size() + 64 * 1024, 0);
    const Bytes expected = Decode(d.get(), padded);
    // Every row is written: two different fills give the same picture.
    EXPECT_EQ(Decode(d.get(), truncated, 0x00), expected);
    EXPECT_EQ(Decode(d.get(), truncated, 0xFF), expected);
  }
}

TEST(JpegDecoderTest, MarkerPairsInsideEntropyDataArePassedOverWithoutResettingPredictors) {
  const DecoderPtr d = NewDecoder();
  const Bytes stream = Encode(320, 240, 75);
  const Bytes expected = Decode(d.get(), stream);
  const size_t entropyStart = mjpegref::EntropyStart(stream);
  // libjpeg-turbo would reset the DC predictors at a restart marker; ignoring the marker keeps
  // every block's DC, so the picture equals the one without the pairs.
  for (uint8_t second : {0xD0, 0xD7, 0xD9, 0x01, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(second));
    Bytes withPairs;
    for (size_t i = 0; i < stream.size(); ++i) {
      // Inserting between a 0xFF and its 0x00 would change the data: FF 00 would become FF FF D0
      // 00, which reads as a pair to pass over and then the two data bytes D0 00.
      const bool insideStuffedPair = i > 0 && stream[i - 1] == 0xFF;
      if (i > entropyStart && (i - entropyStart) % 397 == 0 && !insideStuffedPair) {
        withPairs.push_back(0xFF);
        withPairs.push_back(second);
      }
      withPairs.push_back(stream[i]);
    }
    // Each pair adds two bytes, so this demands more than ten insertions; a short stream would
    // otherwise pass while testing next to nothing.
    ASSERT_GT(withPairs.size(), stream.size() + 20);
    EXPECT_EQ(Decode(d.get(), withPairs), expected);
  }
}

// Decoding straight into a converted picture gives exactly the conversion of the YUYV
// picture, in every target, across stretches and with MCUs cut by the picture's edges, and
// writes nothing past the picture.
TEST(JpegDecoderTest, ConvertedDecodeEqualsTheConvertedYuyvPicture) {
  const DecoderPtr d = NewDecoder();
  // Bytes behind the picture that must keep their fill value after the decode.
  constexpr int kGuard = 64;
  // 2560 x 1440 in 24-bit colour is large enough to be written with streaming stores.
  const std::pair<int, int> sizes[] = {{640, 480}, {180, 240}, {240, 180},
                                       {2560, 24}, {181, 37},  {2560, 1440}};
  // The sizes cover whole MCUs and cut ones. At 181 x 37 with MCUs of 16 x 8, the twelfth MCU of a
  // row has 5 columns inside the picture and the fifth MCU row has 5 lines.
  uint32_t seed = 1;
  for (const auto& [width, height] : sizes) {
    const Bytes stream = Encode(width, height, 75, seed++);
    const Bytes yuyv = Decode(d.get(), stream);
    for (YuyvTarget target :
         {YuyvTarget::Bgr24, YuyvTarget::Rgb565, YuyvTarget::Gray8, YuyvTarget::Bgrx32}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height << " target " << int(target));
      const size_t size = size_t(width) * height * BytesPerPixel(target);
      Bytes expected(size);
      // The expected picture is made in two steps, decoding to YUYV and then converting, so this
      // test checks that the direct path agrees with the converter and not that the conversion
      // itself is right.
      ConvertYuyvPicture(target, expected.data(), width, height, yuyv.data());
      Bytes actual(size + kGuard, 0xA5);
      int32_t w = 0, h = 0;
      ASSERT_EQ(
          ParseJpegHeaders(d.get(), stream.data(), static_cast<int32_t>(stream.size()), &w, &h), 0);
      ASSERT_EQ(DecodeJpegImageConverted(d.get(), target, actual.data()), 0);
      // Covers only the picture's bytes, as the range comes from `expected`; the guard behind them
      // is compared separately.
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin()));
      EXPECT_EQ(Bytes(actual.begin() + static_cast<ptrdiff_t>(size), actual.end()),
                Bytes(kGuard, 0xA5));
    }
  }
}

TEST(JpegDecoderTest, GeometryOfA640x480Stream) {
  const DecoderPtr d = NewDecoder();
  const Bytes stream = Encode(640, 480, 75);
  int32_t width = 0, height = 0;
  ASSERT_EQ(ParseJpegHeaders(d.get(), stream.data(), static_cast<int32_t>(stream.size()), &width,
                             &height),
            0);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(d->OutputBitsPerPixel, 16);
  EXPECT_EQ(d->OutputRowBytes, 1280);
  // 1280 bytes per row times 480 rows.
  EXPECT_EQ(d->OutputImageBytes, 614400);
  // An MCU covers 16 x 8 pixels, giving 640 / 16 = 40 across and 480 / 8 = 60 down.
  EXPECT_EQ(d->McusPerRow, 40);
  EXPECT_EQ(d->ImageHeight / 8, 60);
  // Blocks per MCU: two of luminance and one for each chrominance component.
  EXPECT_EQ(d->SamplingSum, 4);
  // Room for one row of MCUs, not the whole picture: 40 MCUs x 4 blocks x 64 coefficients x 2
  // bytes.
  EXPECT_EQ(d->CoefficientBytes, 20480);
  EXPECT_EQ(d->EntropyStart, static_cast<int32_t>(mjpegref::EntropyStart(stream)));

  // A narrower frame keeps the buffer: it only grows.
  const int16_t* buffer = d->Coefficients;
  const Bytes narrow = Encode(320, 240, 75);
  ASSERT_EQ(ParseJpegHeaders(d.get(), narrow.data(), static_cast<int32_t>(narrow.size()), &width,
                             &height),
            0);
  EXPECT_EQ(d->Coefficients, buffer);
  // The 320-wide frame needs only 20 x 4 x 128 = 10240 bytes. The size stays at the larger figure
  // because it describes the buffer, while McusPerRow follows the current frame.
  EXPECT_EQ(d->CoefficientBytes, 20480);
  EXPECT_EQ(d->McusPerRow, 20);

  // A null decoder is answered with status 1 by both entry points.
  EXPECT_EQ(ParseJpegHeaders(nullptr, stream.data(), 100, &width, &height), 1);
  EXPECT_EQ(DecodeJpegImage(nullptr, nullptr), 1);
}

// Each case edits a valid stream; `status` is what ParseJpegHeaders answers.
TEST(JpegDecoderTest, HeaderChecks) {
  const Bytes valid = Encode(64, 16, 75);
  const auto segments = mjpegref::Segments(valid);
  // Finds the offset of the first segment with this marker. ADD_FAILURE reports a missing one
  // without returning, which FAIL could not do in a lambda that returns a value.
  auto at = [&](int marker) {
    for (const auto& s : segments) {
      if (s.marker == marker) return s.start;
    }
    ADD_FAILURE() << "no segment " << marker;
    return size_t{0};
  };
  // Offsets count from the 0xFF: 1 is the marker code, 2 the length, 4 the first content byte. In
  // the frame header 4 is the sample precision, 5 the height, 7 the width, 11 and 12 the first
  // component's sampling and table number. In the scan header 5 is the first component's number
  // and 8 the second one's Huffman table choice.
  const size_t frame = at(0xFFC0), scan = at(0xFFDA), tables = at(0xFFDB);
  // Overwrites bytes in place, so the stream keeps its size and the other offsets stay valid.
  auto edit = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    Bytes out = valid;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<ptrdiff_t>(offset));
    return out;
  };
  // Inserts bytes ahead of a segment without checking them, which lets a case add a lone fill byte
  // or a broken table. In the last case a length of 10 leaves 8 bytes of content where an 8-bit
  // table needs 65.
  auto before = [&](int marker, Bytes segment) {
    return mjpegref::WithSegmentBefore(valid, marker, segment);
  };
  struct Case {
    const char* name;
    Bytes stream;
    int status;
  } cases[] = {
      {"camera shape", valid, 0},
      {"APP1 and comment", before(0xFFDB, {0xFF, 0xE1, 0, 4, 1, 2, 0xFF, 0xFE, 0, 3, 'x'}), 0},
      {"no start of image", edit(0, {0xFF, 0xD9}), 1},
      {"Huffman tables", mjpegref::WithHuffmanTables(valid), 1},
      {"restart interval", before(0xFFDA, {0xFF, 0xDD, 0, 4, 0, 8}), 1},
      {"APP2", before(0xFFDB, {0xFF, 0xE2, 0, 2}), 1},
      {"end of image before the scan", edit(tables, {0xFF, 0xD9}), 1},
      {"progressive frame", edit(frame + 1, {0xC2}), 1},
      {"extended frame", edit(frame + 1, {0xC1}), 1},
      {"fill byte before a marker", before(0xFFC0, {0xFF}), 1},
      {"data ends before the scan",
       Bytes(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(scan)), 1},
      {"segment longer than the data",
       Bytes(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(scan + 8)), 1},
      {"segment length below 2", edit(tables + 2, {0, 1}), 1},
      {"12-bit samples", edit(frame + 4, {12}), 1},
      {"zero height", edit(frame + 5, {0, 0}), 1},
      {"zero width", edit(frame + 7, {0, 0}), 1},
      {"4:2:0 sampling", edit(frame + 11, {0x22}), 1},
      {"4:4:4 sampling", edit(frame + 11, {0x11}), 1},
      {"quantisation table 4", edit(frame + 12, {4}), 1},
      {"chrominance scan on the luminance tables", edit(scan + 8, {0x00}), 1},
      {"scan components out of order", edit(scan + 5, {3}), 1},
      {"two quantisation tables numbered alike",
       before(0xFFC0,
              [] {
                // The length 132 is its own 2 bytes plus two tables of 65, each a number byte and
                // 64 values. Both carry number 1, the first filled with 2 and the second with 3;
                // defining a table twice is accepted.
                Bytes dqt = {0xFF, 0xDB, 0, 132, 0x01};
                dqt.resize(4 + 65, 2);
                dqt.push_back(0x01);
                dqt.resize(4 + 130, 3);
                return dqt;
              }()),
       0},
      {"table running past its segment",
       before(0xFFC0, {0xFF, 0xDB, 0, 10, 0x00, 1, 2, 3, 4, 5, 6, 7}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh decoder for each case, because quantisation tables persist between frames and an
    // earlier case could otherwise influence a later one.
    const DecoderPtr d = NewDecoder();
    int32_t width = 0, height = 0;
    EXPECT_EQ(ParseJpegHeaders(d.get(), c.stream.data(), static_cast<int32_t>(c.stream.size()),
                               &width, &height),
              c.status);
  }
}

TEST(JpegDecoderTest, RefusedStreamLeavesThePreviousFrameInForce) {
  const DecoderPtr d = NewDecoder();
  const Bytes small = Encode(64, 16, 75);
  const Bytes first = Decode(d.get(), small);
  const int16_t* buffer = d->Coefficients;

  // A much larger frame refused late, at its scan header, changes nothing that sizes output.
  Bytes large = Encode(1024, 64, 75);
  large[mjpegref::Segments(large).back().start + 8] = 0x00;  // Cb on the luminance tables
  int32_t width = 0, height = 0;
  ASSERT_EQ(
      ParseJpegHeaders(d.get(), large.data(), static_cast<int32_t>(large.size()), &width, &height),
      1);
  // The refused frame had already passed its frame header, so these checks show that the new
  // dimensions take effect only once the whole header is accepted. Its 64 MCUs per row would need
  // 32768 coefficient bytes against 2048 for the small frame, so an early commit would show in the
  // buffer as well.
  EXPECT_EQ(d->ImageWidth, 64);
  EXPECT_EQ(d->ImageHeight, 16);
  EXPECT_EQ(d->OutputImageBytes, 64 * 16 * 2);
  EXPECT_EQ(d->Coefficients, buffer);
  // Decoding after the refusal stays inside the picture and the new stream's data.
  Bytes out(static_cast<size_t>(d->OutputImageBytes) + 64, 0xEE);
  EXPECT_EQ(DecodeJpegImage(d.get(), out.data()), 0);
  // The last 64 bytes lie past the small picture's 2048 and must keep their fill.
  for (size_t i = out.size() - 64; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);

  EXPECT_EQ(Decode(d.get(), small), first);
}

TEST(JpegHuffmanTreesTest, EveryStandardCodeDecodesToItsSymbol) {
  // The four DHT segments of the JFIF header, in the order luminance DC, luminance AC,
  // chrominance DC, chrominance AC.
  const JpegHuffmanEntry* trees[4] = {kHuffmanLuminanceDc, kHuffmanLuminanceAc,
                                      kHuffmanChrominanceDc, kHuffmanChrominanceAc};
  // Skips the start of image (2 bytes) and the APP0 segment (18 bytes).
  size_t at = 20;
  std::mt19937_64 random(7);
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(kJfifHeader[at + 1], 0xC4);
    // The high four bits of the table's class byte are 0 for DC and 1 for AC.
    const bool dc = (kJfifHeader[at + 4] >> 4) == 0;
    const uint8_t* counts = &kJfifHeader[at + 5];
    const uint8_t* symbols = counts + 16;
    // Rebuilds the canonical codes from the counts: codes of one length count upward, and a zero
    // bit is appended on moving to the next length. For luminance DC the single 2-bit code is 00;
    // the counter then stands at 1 and shifts to 010, the first 3-bit code.
    uint32_t code = 0;
    int k = 0, longest = 0;
    for (int length = 1; length <= 16; ++length, code <<= 1) {
      for (int i = 0; i < counts[length - 1]; ++i, ++code, ++k) {
        longest = length;
        for (int trial = 0; trial < 4; ++trial) {
          // The code at the top of the reservoir, any bits after it.
          const uint64_t bits = (uint64_t{code} << (64 - length)) | (random() >> length);
          const JpegHuffmanEntry& e = LookupJpegCode(trees[t], bits);
          EXPECT_EQ(e.Length, length) << "code " << code;
          // DC entries keep the whole symbol, the bit size of the difference, in Run. AC entries
          // split it: 0x31 gives Run 3 and Size 1.
          if (dc) {
            EXPECT_EQ(e.Run, symbols[k]);
          } else {
            EXPECT_EQ(e.Run, symbols[k] >> 4);
            EXPECT_EQ(e.Size, symbols[k] & 15);
          }
        }
      }
    }
    // The one pattern that is no code: all ones.
    const JpegHuffmanEntry& none = LookupJpegCode(trees[t], ~uint64_t{0});
    // The trees answer this pattern differently. A DC tree treats it like its longest code, symbol
    // 11, while an AC tree returns Length 0, which no real code has.
    EXPECT_EQ(none.Length, dc ? longest : 0);
    EXPECT_EQ(none.Run, dc ? 11 : 0);
    EXPECT_EQ(none.Size, 0);
    // The length field leaves out the two marker bytes, hence the 2.
    at += 2 + (kJfifHeader[at + 2] << 8 | kJfifHeader[at + 3]);
  }
  // The four segments must fill the header exactly: 20 + 33 + 183 + 33 + 183 = 452 bytes.
  EXPECT_EQ(at, kJfifHeader.size());
}

// The bytes the reader must contribute, by the plainest reading of the rules.
Bytes ContributedBytes(const Bytes& data) {
  Bytes out;
  for (size_t i = 0; i < data.size(); ++i) {
    // A 0xFF consumes the byte after it: with 0x00 the pair yields one 0xFF, with anything else
    // nothing. A 0xFF in last place has no partner and counts as data. So 12 FF 00 FF D0 FF
    // contributes 12 FF FF.
    if (data[i] == 0xFF && i + 1 < data.size()) {
      if (data[++i] == 0x00) out.push_back(0xFF);
    } else {
      out.push_back(data[i]);
    }
  }
  return out;
}

TEST(JpegBitReaderTest, ReadsTheContributedBytesThenZeros) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    // Rich in 0xFF, 0x00 and marker bytes, sometimes ending in a lone 0xFF.
    Bytes data(random() % 64);
    for (uint8_t& b : data) {
      const uint32_t pick = random() % 8;
      // Of eight picks two give 0xFF, one 0x00, one 0xD0 and four an arbitrary byte, so pairs of
      // every kind, runs of 0xFF included, turn up often in short inputs.
      b = pick < 2 ? 0xFF : pick == 2 ? 0x00 : pick == 3 ? 0xD0 : static_cast<uint8_t>(random());
    }
    if (trial % 5 == 0) data.push_back(0xFF);
    Bytes expected = ContributedBytes(data);
    // Eight zero bytes stand for what the reader must supply once its data has run out.
    expected.resize(expected.size() + 8, 0);

    JpegBitReader reader{data.data(), 0, static_cast<int32_t>(data.size()), 0, 0};
    Bytes bits;  // one entry per bit
    while (bits.size() < expected.size() * 8) {
      // Has to precede every read: the reservoir must hold at least the 16 bits that one step may
      // take. With n from 1 to 16 the shift below stays between 48 and 63.
      EnsureJpegBits(reader);
      const int n = 1 + static_cast<int>(random() % 16);
      const uint32_t raw = static_cast<uint32_t>(reader.bits >> (64 - n));
      SkipJpegBits(reader, n);
      for (int i = n - 1; i >= 0; --i) bits.push_back((raw >> i) & 1);
    }
    // The last read may run up to 15 bits past the expected data, so the comparison stops at the
    // expected length.
    for (size_t i = 0; i < expected.size() * 8; ++i) {
      ASSERT_EQ(bits[i], (expected[i / 8] >> (7 - i % 8)) & 1) << "bit " << i;
    }
    // Supplying zeros must not move the position past the end of the data.
    EXPECT_LE(reader.pos, reader.length);
  }
}

TEST(JpegBitReaderTest, ValuesExtendBySign) {
  struct Case {
    uint64_t bits;
    int size;
    int32_t value;
  } cases[] = {{0b1ull << 63, 1, 1},       {0b0ull, 1, -1},           {0b011ull << 61, 3, -4},
               {0b100ull << 61, 3, 4},     {0b111ull << 61, 3, 7},    {0ull, 11, -2047},
               {0x7FFull << 53, 11, 2047}, {0x400ull << 53, 11, 1024}};
  for (const Case& c : cases) {
    // The reservoir starts full with 64 bits, so no input is needed and the data pointer can be
    // null.
    JpegBitReader reader{nullptr, 0, 0, c.bits, 64};
    // A leading 1 bit means the value as it stands, a leading 0 bit means value - (2^size - 1):
    // 100 is 4, while 011 is 3 - 7 = -4.
    EXPECT_EQ(TakeJpegValue(reader, c.size), c.value) << c.size;
    EXPECT_EQ(reader.count, 64 - c.size);
  }
}

using Block = std::array<int16_t, 64>;

// The vector forms this processor runs.
std::vector<JpegInverseTransform> VectorTransforms() {
  // SSE2 belongs to every x86-64 processor and needs no check. The wider forms are added only
  // where the processor has them, so a machine without AVX-512 does not test that form.
  std::vector<JpegInverseTransform> forms = {InverseTransformSse2};
  if (__builtin_cpu_supports("avx2")) forms.push_back(InverseTransformAvx2);
  if (__builtin_cpu_supports("avx512bw")) forms.push_back(InverseTransformAvx512);
  return forms;
}

// Runs `transform` over copies of the blocks; the samples of each block.
std::vector<std::array<uint8_t, 64>> Transform(JpegInverseTransform transform,
                                               std::vector<Block> blocks,
                                               const std::vector<Block>& quant) {
  // The transform works in place, which is why the blocks are taken by value and the caller can
  // pass the same input to several forms. Pointers go in separately per block, so each block can
  // have its own table.
  std::vector<int16_t*> blockPointers;
  std::vector<const int16_t*> quantPointers;
  for (size_t i = 0; i < blocks.size(); ++i) {
    blockPointers.push_back(blocks[i].data());
    quantPointers.push_back(quant[i].data());
  }
  transform(blockPointers.data(), quantPointers.data(), static_cast<int32_t>(blocks.size()));
  std::vector<std::array<uint8_t, 64>> samples(blocks.size());
  // The 64 samples replace the first half of the block's 128 bytes.
  for (size_t i = 0; i < blocks.size(); ++i) std::memcpy(samples[i].data(), blocks[i].data(), 64);
  return samples;
}

// A lone DC value gives 128 + dc x quant / 8, rounded and limited to 0..255: 100 x 16 / 8 = 200
// makes 328, stored as 255. In the wrapping cases the quotient is first taken modulo 1024: 32767 /
// 8 rounds to 4096, which wraps to 0 and gives 128.
TEST(JpegInverseTransformTest, DcOnlyBlocksAreFlat) {
  struct Case {
    int16_t dc, quant;
    uint8_t sample;
  } cases[] = {{0, 1, 128},
               {0, 255, 128},
               {0, -7, 128},
               {8, 1, 129},
               {-8, 1, 127},
               {100, 16, 255},
               {-64, 16, 0},
               {-16, 8, 112},
               // Past the 10-bit range the value wraps, as the range-limit table reads it.
               {5000, 1, 0},
               {32767, 1, 128}};
  std::vector<JpegInverseTransform> forms = VectorTransforms();
  forms.push_back(InverseTransformScalar);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dc << " x " << c.quant);
    // DcOnlySample is a shortcut for such blocks and must agree with the full transforms checked
    // below it.
    EXPECT_EQ(DcOnlySample(c.dc, c.quant), c.sample);
    Block block{}, quant;
    block[0] = c.dc;
    quant.fill(c.quant);
    for (auto transform : forms) {
      const auto samples = Transform(transform, {block}, {quant});
      for (uint8_t v : samples[0]) ASSERT_EQ(v, c.sample);
    }
  }
}

TEST(JpegInverseTransformTest, VectorFormsEqualTheReferenceForAnyInput) {
  std::mt19937 random(11);
  auto extreme = [&] { return static_cast<int16_t>(random()); };
  auto small = [&] { return static_cast<int16_t>(static_cast<int>(random() % 61) - 30); };
  for (int trial = 0; trial < 5000; ++trial) {
    // An odd number of blocks, each with its own table: typical sparse blocks, blocks of
    // arbitrary 16-bit values, and mixtures that overflow 16 bits in the first pass.
    std::vector<Block> blocks(1 + trial % 7), quant(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) {
      // Kind 0 is sparse with small values and ordinary tables, kind 1 has arbitrary values in
      // every place, kind 2 is sparse with arbitrary values. Adding the block index puts different
      // kinds side by side in one call, so a form that handles blocks together cannot let one
      // disturb its neighbour.
      const int kind = (trial + static_cast<int>(b)) % 3;
      for (int i = 0; i < 64; ++i) {
        const bool used = kind == 1 || random() % 4 == 0;
        blocks[b][i] = !used ? 0 : kind == 0 ? small() : extreme();
        quant[b][i] = kind == 0 ? static_cast<int16_t>(1 + random() % 100) : extreme();
      }
    }
    const auto expected = Transform(InverseTransformScalar, blocks, quant);
    for (auto transform : VectorTransforms()) {
      // Equality is exact: a vector form may not differ from the scalar one by even a rounding
      // step, overflow cases included.
      ASSERT_EQ(Transform(transform, blocks, quant), expected) << "trial " << trial;
    }
  }
}

TEST(JpegMcuOutputTest, PacksLuminancePairsWithTheirChroma) {
  uint8_t blocks[kMcuBlockBytes];
  // Blocks lie 128 bytes apart in the order left luminance, right luminance, Cb, Cr, with samples
  // in the first 64 bytes of each. The values b x 64 + i run from 0 to 255 without repeating, so
  // any misplaced sample is noticed.
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 64; ++i) blocks[b * 128 + i] = static_cast<uint8_t>(b * 64 + i);
  }
  uint8_t out[8 * 40];
  std::memset(out, 0xEE, sizeof out);
  PackMcuSse2(out, blocks, 40);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* row = out + y * 40;
    for (int j = 0; j < 4; ++j) {
      // Each group of four bytes is two pixels sharing one chroma pair. For y = 0 and j = 1 the
      // left half expects 2, 129, 3, 193.
      const uint8_t left[4] = {blocks[y * 8 + 2 * j], blocks[256 + y * 8 + j],
                               blocks[y * 8 + 2 * j + 1], blocks[384 + y * 8 + j]};
      // The right eight pixels use the second luminance block and columns 4 to 7 of the same
      // chroma rows.
      const uint8_t right[4] = {blocks[128 + y * 8 + 2 * j], blocks[256 + y * 8 + 4 + j],
                                blocks[128 + y * 8 + 2 * j + 1], blocks[384 + y * 8 + 4 + j]};
      EXPECT_EQ(0, std::memcmp(row + 4 * j, left, 4)) << y << " " << j;
      EXPECT_EQ(0, std::memcmp(row + 16 + 4 * j, right, 4)) << y << " " << j;
    }
    // An MCU row is 32 bytes wide and the stride is 40, so the 8 bytes between rows must stay
    // untouched.
    for (int x = 32; x < 40; ++x) EXPECT_EQ(row[x], 0xEE);
  }
}

}  // namespace
