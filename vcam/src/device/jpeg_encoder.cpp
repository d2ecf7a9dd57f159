// libjpeg-turbo does the coding; this file fixes the stream layout. The frame is fed as raw
// 4:2:2 planes (the camera's native sampling), so no colour conversion or resampling runs,
// and the Huffman tables are marked as already sent so that no DHT segment is written.
#include "device/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace vcam::device {
namespace {

// Natural (row-major) position of each zig-zag index.
constexpr uint8_t kZigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Tables K.1 and K.2 in natural order.
constexpr uint16_t kLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                     58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                     22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                     77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                     103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr uint16_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Fills the comment segment so that SOI (2) + APP0 (18) + COM (56) end at byte 76.
constexpr char kCommentPrefix[] = "Orvanta virtual camera - frame number ";
// The marker and length field add 4 bytes to this payload, which gives the 56. The prefix is 38
// characters long, so the counter starts at 24 + 38 = 62, its ten digits end at byte 71 and four
// spaces fill bytes 72 to 75.
constexpr size_t kCommentPayload = 52;
constexpr size_t kCommentPayloadStart = 24;
static_assert(kCommentPayloadStart + sizeof kCommentPrefix - 1 == kJpegCounterOffset);
static_assert(kCommentPayloadStart + kCommentPayload == kJpegHostHeaderBytes);

// ErrorExit gets only the manager's address from libjpeg and casts it to this type, so `manager`
// has to stay the first member.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that its error handler does not return. The jump lands at the setjmp in
// JpegEncoder::Encode, which installs this handler only for its own run.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

// Steps from segment to segment, starting after the two SOI bytes. A segment's length counts its
// own two bytes but not the marker: the comment at byte 20 has length 54, so the next segment is
// at 20 + 2 + 54 = 76. Returns `size` when no scan header is found.
size_t EntropyStart(const uint8_t* frame, size_t size) {
  size_t pos = 2;
  while (pos + 4 <= size && frame[pos] == 0xFF) {
    const size_t length = static_cast<size_t>(frame[pos + 2] << 8 | frame[pos + 3]);
    if (frame[pos + 1] == 0xDA) return pos + 2 + length;
    pos += 2 + length;
  }
  return size;
}

}  // namespace

QuantTables StandardQuantTables() {
  QuantTables tables{};
  for (int k = 0; k < 64; ++k) {
    // Index k counts in zig-zag order: k = 2 reads natural position 8, so tables[2] is 12.
    tables[k] = kLuminance[kZigzagToNatural[k]];
    tables[64 + k] = kChrominance[kZigzagToNatural[k]];
  }
  return tables;
}

QuantTables QuantTablesFromBlock(const uint8_t* block) {
  QuantTables tables{};
  for (size_t i = 0; i < tables.size(); ++i) {
    tables[i] = static_cast<uint16_t>(block[2 * i] | (block[2 * i + 1] << 8));
  }
  return tables;
}

JpegEncoder::JpegEncoder() {
  static_assert(offsetof(ErrorJump, manager) == 0);
  // jpeg_create_compress reports errors through cinfo_.err, so that is set first. The call clears
  // most of the structure, so the destination is attached after it.
  cinfo_.err = jpeg_std_error(&errors_);
  jpeg_create_compress(&cinfo_);
  destination_.manager.init_destination = InitDestination;
  destination_.manager.empty_output_buffer = EmptyOutput;
  destination_.manager.term_destination = TermDestination;
  cinfo_.dest = &destination_.manager;
  cinfo_.client_data = &destination_;
}

JpegEncoder::~JpegEncoder() {
  jpeg_destroy_compress(&cinfo_);
}

void JpegEncoder::InitDestination(j_compress_ptr cinfo) {
  auto* d = static_cast<Destination*>(cinfo->client_data);
  d->manager.next_output_byte = d->buffer;
  d->manager.free_in_buffer = d->capacity;
  d->overflow = 0;
}

// The buffer is full: the rest of the stream is dropped, as a transfer cut to the host's
// read size would drop it.
boolean JpegEncoder::EmptyOutput(j_compress_ptr cinfo) {
  auto* d = static_cast<Destination*>(cinfo->client_data);
  // Adds the whole spill area each time it is handed out, so this is no exact byte count; Encode
  // only tests whether it is above zero.
  d->overflow += d->spill.size();
  d->manager.next_output_byte = d->spill.data();
  d->manager.free_in_buffer = d->spill.size();
  return TRUE;
}

// Nothing to flush, since the bytes are already in the caller's buffer, but libjpeg calls this at
// the end and needs a function here.
void JpegEncoder::TermDestination(j_compress_ptr) {}

// Splits eight rows into rows_, repeating the last image row below the bottom edge. With height
// 100, the band at row 96 takes rows 96 to 99 and then row 99 four more times.
void JpegEncoder::SplitRows(const uint8_t* yuyv, int width, int height, int firstRow) {
  for (int r = 0; r < 8; ++r) {
    const uint8_t* src = yuyv + static_cast<size_t>(std::min(firstRow + r, height - 1)) *
                                    static_cast<size_t>(width) * 2;
    uint8_t* y = rows_[0][r];
    uint8_t* cb = rows_[1][r];
    uint8_t* cr = rows_[2][r];
    for (int p = 0; p < width / 2; ++p) {
      y[2 * p] = src[4 * p];
      cb[p] = src[4 * p + 1];
      y[2 * p + 1] = src[4 * p + 2];
      cr[p] = src[4 * p + 3];
    }
    // Repeating the edge sample fills the last MCU without adding a false edge to its blocks.
    std::fill(y + width, y + planeWidth_[0], y[width - 1]);
    std::fill(cb + width / 2, cb + planeWidth_[1], cb[width / 2 - 1]);
    std::fill(cr + width / 2, cr + planeWidth_[2], cr[width / 2 - 1]);
  }
}

EncodedFrame JpegEncoder::Encode(const uint8_t* yuyv, int width, int height,
                                 const QuantTables& tables, uint64_t frameNumber, uint8_t* out,
                                 size_t capacity) {
  // With 2:1 chroma an MCU is 16 pixels wide: width 1000 gives 1008 luma samples and 504 per
  // chroma plane. The planes are rebuilt only when this changes, so the pointers in rows_ stay
  // valid between frames.
  const int paddedWidth = (width + 15) / 16 * 16;
  if (planeWidth_[0] != paddedWidth) {
    planeWidth_[0] = paddedWidth;
    planeWidth_[1] = planeWidth_[2] = paddedWidth / 2;
    for (int c = 0; c < 3; ++c) {
      planes_[c].assign(static_cast<size_t>(planeWidth_[c]) * 8, 0);
      for (int r = 0; r < 8; ++r) rows_[c][r] = planes_[c].data() + r * planeWidth_[c];
    }
  }

  destination_.buffer = out;
  destination_.capacity = capacity;
  // This handler lives on the stack, so both ways out of the function point cinfo_.err back at
  // errors_ before it goes out of scope.
  ErrorJump errors;
  errors.manager = *jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ErrorExit;
  cinfo_.err = &errors.manager;
  // A libjpeg error comes back here with a non-zero value. Aborting leaves cinfo_ ready for the
  // next frame, and the caller sees size 0.
  if (setjmp(errors.jump) != 0) {
    jpeg_abort_compress(&cinfo_);
    cinfo_.err = &errors_;
    return {};
  }

  cinfo_.image_width = static_cast<JDIMENSION>(width);
  cinfo_.image_height = static_cast<JDIMENSION>(height);
  cinfo_.input_components = 3;
  cinfo_.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&cinfo_);
  jpeg_set_colorspace(&cinfo_, JCS_YCbCr);
  cinfo_.raw_data_in = TRUE;
  // Optimised coding would build new Huffman tables for each frame, and the stream would no longer
  // match the standard ones.
  cinfo_.optimize_coding = FALSE;
  cinfo_.dct_method = JDCT_ISLOW;
  // Set after jpeg_set_colorspace, which resets the factors to 2x2 for luma.
  cinfo_.comp_info[0].h_samp_factor = 2;
  cinfo_.comp_info[0].v_samp_factor = 1;
  for (int c = 1; c < 3; ++c) {
    cinfo_.comp_info[c].h_samp_factor = 1;
    cinfo_.comp_info[c].v_samp_factor = 1;
  }
  unsigned int natural[2][64];
  for (int k = 0; k < 64; ++k) {
    natural[0][kZigzagToNatural[k]] = tables[k];
    natural[1][kZigzagToNatural[k]] = tables[64 + k];
  }
  // A scale of 100 percent keeps the values as they are; TRUE limits them to 1..255, as baseline
  // JPEG needs.
  jpeg_add_quant_table(&cinfo_, 0, natural[0], 100, TRUE);
  jpeg_add_quant_table(&cinfo_, 1, natural[1], 100, TRUE);
  for (int t = 0; t < 2; ++t) {
    cinfo_.dc_huff_tbl_ptrs[t]->sent_table = TRUE;
    cinfo_.ac_huff_tbl_ptrs[t]->sent_table = TRUE;
  }

  // FALSE keeps the sent_table marks set above; TRUE would clear them and write the Huffman
  // tables.
  jpeg_start_compress(&cinfo_, FALSE);
  uint8_t comment[kCommentPayload];
  std::memset(comment, ' ', sizeof comment);
  std::memcpy(comment, kCommentPrefix, sizeof kCommentPrefix - 1);
  // libjpeg has written SOI and APP0 by now but holds the quantisation tables back until the first
  // rows arrive, so the comment lands between them.
  jpeg_write_marker(&cinfo_, JPEG_COM, comment, kCommentPayload);

  JSAMPARRAY planes[3] = {rows_[0].data(), rows_[1].data(), rows_[2].data()};
  for (int row = 0; row < height; row += 8) {
    SplitRows(yuyv, width, height, row);
    jpeg_write_raw_data(&cinfo_, planes, 8);
  }
  jpeg_finish_compress(&cinfo_);
  cinfo_.err = &errors_;

  EncodedFrame frame;
  frame.size =
      destination_.overflow > 0 ? capacity : capacity - destination_.manager.free_in_buffer;
  if (frame.size >= kJpegHostHeaderBytes) StampJpegCounter(out, frameNumber);
  frame.entropyStart = EntropyStart(out, frame.size);
  return frame;
}

// Fills the digits from the right: 42 becomes 0000000042, and a number of more than ten digits
// keeps its last ten. The frame must reach past the counter field, which Encode checks before
// calling.
void StampJpegCounter(uint8_t* frame, uint64_t frameNumber) {
  for (size_t i = kJpegCounterDigits; i-- > 0;) {
    frame[kJpegCounterOffset + i] = static_cast<uint8_t>('0' + frameNumber % 10);
    frameNumber /= 10;
  }
}

}  // namespace vcam::device
