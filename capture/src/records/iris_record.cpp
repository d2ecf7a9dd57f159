// The iris record's bytes, written and read field by field in one order.
#include "records/iris_record.h"

#include <cstring>

namespace capture {

namespace {

// Both tags are four bytes on disk, their closing zero included, which is why they are written and
// compared with sizeof.
constexpr char kIdentifier[4] = {'I', 'I', 'R', '\0'};
constexpr char kVersion[4] = {'0', '2', '0', '\0'};

// Appends fields to a vector it does not own, most significant byte first: U16(0x1234) adds 0x12,
// then 0x34. The vector must outlive the writer.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v >> 16));
    U16(static_cast<uint16_t>(v));
  }
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }

 private:
  std::vector<uint8_t>& out_;
};

// Reads fields in order; once a read runs past the end every later read yields 0 and
// Short() stays true.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Left() const { return bytes_.size() - at_; }
  size_t At() const { return at_; }
  bool Short() const { return short_; }
  // At the end of the input the position stays put, so the following reads fail the same way.
  // Callers can therefore read a run of fields and check Short() once afterwards.
  uint8_t U8() {
    if (Left() < 1) {
      short_ = true;
      return 0;
    }
    return bytes_[at_++];
  }
  uint16_t U16() { return static_cast<uint16_t>(U8() << 8 | U8()); }
  uint32_t U32() { return static_cast<uint32_t>(U16()) << 16 | U16(); }
  // Returns a view into the input, not a copy. A request larger than what is left consumes the
  // rest, so that no later field is read from the middle of a block that did not fit.
  std::span<const uint8_t> Take(size_t size) {
    if (Left() < size) {
      short_ = true;
      at_ = bytes_.size();
      return {};
    }
    const std::span<const uint8_t> taken = bytes_.subspan(at_, size);
    at_ += size;
    return taken;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool short_ = false;
};

// The length covers the whole representation, its own four bytes included. WriteRepresentation
// writes 52 fixed bytes and 5 per quality block, and the two constants must match that: one block
// and a 1000-byte image make 52 + 5 + 1000 = 1057.
size_t RepresentationBytes(const IrisRepresentation& r) {
  return kRepresentationFixedBytes + kQualityBlockBytes * r.quality.size() + r.image.size();
}

// The order and width of these writes are the format. ReadRepresentation mirrors them field by
// field, so a change here needs the same change there and in the size constants.
void WriteRepresentation(Writer& w, const IrisRepresentation& r) {
  w.U32(static_cast<uint32_t>(RepresentationBytes(r)));
  w.U16(r.time.year);
  for (const uint8_t v : {r.time.month, r.time.day, r.time.hour, r.time.minute, r.time.second})
    w.U8(v);
  w.U16(r.time.millisecond);
  w.U8(r.technology);
  w.U16(r.deviceVendor);
  w.U16(r.deviceType);
  w.U8(static_cast<uint8_t>(r.quality.size()));
  for (const QualityBlock& q : r.quality) {
    w.U8(q.score);
    w.U16(q.vendor);
    w.U16(q.algorithm);
  }
  w.U16(r.number);
  for (const uint8_t v : {r.eyeLabel, r.imageType, r.imageFormat, r.properties}) w.U8(v);
  w.U16(r.width);
  w.U16(r.height);
  w.U8(r.bitDepth);
  for (const uint16_t v : {r.range, r.roll, r.rollUncertainty, r.centreXMin, r.centreXMax,
                           r.centreYMin, r.centreYMax, r.diameterMin, r.diameterMax})
    w.U16(v);
  w.U32(static_cast<uint32_t>(r.image.size()));
  w.Bytes(r.image.data(), r.image.size());
}

// Returns an empty string on success, otherwise a message naming the representation by `index`.
// After an error `r` may be partly filled.
std::string ReadRepresentation(Reader& in, IrisRepresentation& r, int index) {
  const std::string which = "representation " + std::to_string(index);
  const size_t start = in.At();
  const uint32_t length = in.U32();
  if (in.Short()) return which + " is cut short";
  if (length < kRepresentationFixedBytes) return which + " is shorter than its header";
  // The length counts its own four bytes, which are already read, hence the 4 taken off here and
  // added back in the message. The check above keeps the subtraction from wrapping.
  if (length - 4 > in.Left())
    return which + " claims " + std::to_string(length) + " bytes, " +
           std::to_string(in.Left() + 4) + " are left";
  r.time.year = in.U16();
  r.time.month = in.U8();
  r.time.day = in.U8();
  r.time.hour = in.U8();
  r.time.minute = in.U8();
  r.time.second = in.U8();
  r.time.millisecond = in.U16();
  r.technology = in.U8();
  r.deviceVendor = in.U16();
  r.deviceType = in.U16();
  const uint8_t blocks = in.U8();
  // The block count comes from the input, so it is held against the claimed length before the
  // blocks are read; otherwise they could run on into the next representation.
  if (kRepresentationFixedBytes + kQualityBlockBytes * blocks > length)
    return which + "'s " + std::to_string(blocks) + " quality blocks do not fit its length";
  r.quality.resize(blocks);
  for (QualityBlock& q : r.quality) {
    q.score = in.U8();
    q.vendor = in.U16();
    q.algorithm = in.U16();
  }
  r.number = in.U16();
  r.eyeLabel = in.U8();
  r.imageType = in.U8();
  r.imageFormat = in.U8();
  r.properties = in.U8();
  r.width = in.U16();
  r.height = in.U16();
  r.bitDepth = in.U8();
  for (uint16_t* v : {&r.range, &r.roll, &r.rollUncertainty, &r.centreXMin, &r.centreXMax,
                      &r.centreYMin, &r.centreYMax, &r.diameterMin, &r.diameterMax})
    *v = in.U16();
  const uint32_t imageBytes = in.U32();
  // Everything read so far, the length field included: 57 bytes with one quality block.
  const size_t header = in.At() - start;
  // This is tested before the image length, because a read past the end yields 0 and would
  // otherwise be reported as a missing image.
  if (in.Short()) return which + " is cut short";
  if (imageBytes == 0) return which + " holds no image";
  // Header and image must fill the length exactly: 57 + 1000 agrees with 1057 only. Since that
  // length was found to fit the input, the Take below cannot fall short.
  if (header + imageBytes != length)
    return which + "'s image length " + std::to_string(imageBytes) + " disagrees with its length " +
           std::to_string(length);
  const std::span<const uint8_t> image = in.Take(imageBytes);
  // The image is copied, so the record does not depend on the input buffer afterwards.
  r.image.assign(image.begin(), image.end());
  return {};
}

}  // namespace

// The total is summed first because the header carries it ahead of the representations. The header
// fields written below come to 4 + 4 + 4 + 2 + 1 + 1 = 16 bytes, which kRecordHeaderBytes must
// equal.
std::vector<uint8_t> EncodeIrisRecord(const IrisRecord& record) {
  size_t total = kRecordHeaderBytes;
  for (const IrisRepresentation& r : record.representations) total += RepresentationBytes(r);
  std::vector<uint8_t> out;
  out.reserve(total);
  Writer w(out);
  w.Bytes(kIdentifier, sizeof kIdentifier);
  w.Bytes(kVersion, sizeof kVersion);
  w.U32(static_cast<uint32_t>(total));
  w.U16(static_cast<uint16_t>(record.representations.size()));
  w.U8(record.certification);
  w.U8(record.eyes);
  for (const IrisRepresentation& r : record.representations) WriteRepresentation(w, r);
  return out;
}

namespace {

// The general header's fields into `record`, its length and count into theirs.
std::string ReadHeader(Reader& in, IrisRecord& record, uint32_t& length, uint16_t& count) {
  const std::span<const uint8_t> identifier = in.Take(sizeof kIdentifier);
  // Short() is tested first because a failed Take returns an empty span, which memcmp must not
  // read.
  if (in.Short() || std::memcmp(identifier.data(), kIdentifier, sizeof kIdentifier) != 0)
    return "not an iris record (no \"IIR\" identifier)";
  const std::span<const uint8_t> version = in.Take(sizeof kVersion);
  if (in.Short() || std::memcmp(version.data(), kVersion, sizeof kVersion) != 0)
    return "not a version 020 iris record";
  length = in.U32();
  count = in.U16();
  record.certification = in.U8();
  record.eyes = in.U8();
  if (in.Short()) return "the record's header is cut short";
  // This version of the format defines no certification: the flag is always 0.
  if (record.certification != 0)
    return "the record's certification flag is " + std::to_string(record.certification) +
           ", where version 020 has 0";
  return {};
}

}  // namespace

// Lets a caller learn a record's length from its first bytes alone. `length` is left untouched
// when the identifier or version does not match, and the other fields are dropped.
std::string ParseIrisRecordHeader(std::span<const uint8_t> header, uint32_t& length) {
  Reader in(header);
  IrisRecord record;
  uint16_t count = 0;
  return ReadHeader(in, record, length, count);
}

// Accepts only input that is exactly one record, and returns an empty string for it. `record` is
// cleared first, and after an error it may hold the representations read so far.
std::string ParseIrisRecord(std::span<const uint8_t> bytes, IrisRecord& record) {
  record = {};
  Reader in(bytes);
  uint32_t length = 0;
  uint16_t count = 0;
  if (std::string error = ReadHeader(in, record, length, count); !error.empty()) return error;
  if (length != bytes.size())
    return "the record claims " + std::to_string(length) + " bytes, the file has " +
           std::to_string(bytes.size());
  if (count == 0) return "the record holds no representation";
  // The list grows as representations are read instead of being sized from the count, so an
  // overstated count ends in an error at the first one that is not there.
  for (int i = 1; i <= count; ++i) {
    IrisRepresentation& r = record.representations.emplace_back();
    if (std::string error = ReadRepresentation(in, r, i); !error.empty()) return error;
  }
  // The total length can agree with the input while the representations add up to less, so
  // leftover bytes are refused separately.
  if (in.Left() != 0)
    return std::to_string(in.Left()) + " bytes follow the last of " + std::to_string(count) +
           " representations";
  return {};
}

}  // namespace capture
