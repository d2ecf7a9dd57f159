// Iris records: a capture on the virtual camera written in every image type and format, read
// back by the record reader and its images decoded by the reference decoders from real files,
// against the BMPs of the same capture; and the reader's refusal of malformed records.
#include "records/iris_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>

#include "capture_fixture.h"
#include "iris_shot.h"
#include "record_image_files.h"
#include "records/eye_record.h"
#include "records/record_file.h"
#include "records/record_images.h"

namespace capture {
namespace {

using testing::Bmp;
using testing::ReadBmp;
using testsupport::GreyImage;

// The code checks the record writer and reader against each other and against independent
// evidence. One capture is saved as two BMPs and built into a record for each pairing of image
// type and format; each record goes through a file, is parsed again, and its images are decoded
// and searched for in the BMPs pixel by pixel. The right eye comes first throughout, so one index
// picks the BMP, the representation and the quality figures of the same eye. A second test needs
// no camera: it encodes a small record by hand, then damages copies of it and checks the reason
// the reader gives.
class IrisRecordTest : public testing::IrisShotTest {
 protected:
  // The tests write under relative names, so this member must exist before the first file is
  // written; as a fixture member it does.
  testing::TempCurrentDir cwd_;
};

// Where `image` (top-down rows) sits inside the BMP's picture, found by its content.
bool FindInside(const Bmp& bmp, const GreyImage& image, int* left, int* top) {
  // BMP rows are stored bottom-up, so top-down row y is stored row height - 1 - y: in a picture
  // 480 high, row 0 is stored row 479.
  auto bmpRow = [&](int y) { return &bmp.pixels[size_t(bmp.height - 1 - y) * bmp.width]; };
  for (int y = 0; y + image.height <= bmp.height; ++y)
    for (int x = 0; x + image.width <= bmp.width; ++x) {
      // A position is dropped at its first differing row, which keeps the exhaustive search
      // affordable. An image as large as the BMP leaves only position 0, 0 to try.
      bool same = true;
      for (int r = 0; r < image.height && same; ++r)
        same =
            std::memcmp(bmpRow(y + r) + x, &image.rows[size_t(r) * image.width], image.width) == 0;
      if (same) {
        *left = x;
        *top = y;
        return true;
      }
    }
  // The outputs are untouched here, so a caller must check the result before using them.
  return false;
}

GreyImage DecodeImage(const IrisRepresentation& r, const std::string& stem) {
  // The extension follows the format, so the formats of one eye don't share a file name as long as
  // their extensions differ.
  const std::string path = stem + "." + RecordImageExtension(r.imageFormat);
  EXPECT_EQ(WriteRecordFile(path, r.image), 0);
  if (r.imageFormat == static_cast<uint8_t>(RecordImageFormat::kJpeg2000))
    return testsupport::DecodeJp2File(path);
  if (r.imageFormat == static_cast<uint8_t>(RecordImageFormat::kPng))
    return testsupport::DecodePngFile(path);
  // Raw bytes need no decoder, so validity is only that their count is width times height. Without
  // it, a short image would let the row comparison read past its end.
  return {r.image.size() == size_t(r.width) * r.height, r.width, r.height, 1, r.image};
}

TEST_F(IrisRecordTest, ACaptureRoundTripsInEveryTypeAndFormat) {
  int32_t distance = 0;
  const DualIrisRequest request = Shoot(&distance);
  ASSERT_EQ(request.RightEye.NotFound, 0);
  ASSERT_EQ(request.LeftEye.NotFound, 0);
  ASSERT_GT(distance, 100);
  // The pictures and the record share this stem, which is chosen after the shot and before any
  // file of the set is written.
  const std::string stem = CaptureStem("Iris", FormatTimeStamp(std::time(nullptr)));
  const Bmp bmps[] = {
      ReadBmp(SaveIrisPicture(camera_, stem + kRightEye.suffix, right_.data()).path),
      ReadBmp(SaveIrisPicture(camera_, stem + kLeftEye.suffix, left_.data()).path)};
  ASSERT_TRUE(bmps[0].valid && bmps[1].valid);
  // 2026-12-14 13:10:45.678 UTC.
  const auto taken =
      std::chrono::system_clock::from_time_t(1797253845) + std::chrono::milliseconds(678);

  for (const RecordImageType type : {RecordImageType::kVga, RecordImageType::kCropped})
    for (const RecordImageFormat format :
         {RecordImageFormat::kJpeg2000, RecordImageFormat::kPng, RecordImageFormat::kRaw}) {
      SCOPED_TRACE(::testing::Message() << "type " << int(type) << ", format " << int(format));
      // All the records come from the same shot, distance and time, so only type and format vary
      // between rounds.
      const BuiltRecord built = BuildIrisRecord(request, distance, taken, {type, format});
      ASSERT_EQ(built.quality.size(), 2u);
      const std::string path = stem + ".iir";
      ASSERT_EQ(WriteRecordFile(path, built.bytes), 0);
      const std::vector<uint8_t> file = testsupport::ReadWholeFile(path);
      IrisRecord record;
      ASSERT_EQ(ParseIrisRecord(file, record), "");
      // The literal is split because "\0020" would be read as the octal escape \002 followed by
      // '0'. The comparison covers eight bytes, including both terminating zeros.
      EXPECT_EQ(std::memcmp(file.data(),
                            "IIR\0"
                            "020\0",
                            8),
                0);
      EXPECT_EQ(record.certification, 0);
      EXPECT_EQ(record.eyes, 2);
      ASSERT_EQ(record.representations.size(), 2u);

      for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "right eye" : "left eye");
        const IrisRepresentation& r = record.representations[i];
        const IrisQuality& q = built.quality[i];
        ASSERT_TRUE(q.measured);
        EXPECT_EQ(r.number, i + 1);
        EXPECT_EQ(r.eyeLabel, i == 0 ? kEyeLabelRight : kEyeLabelLeft);
        const CaptureTime t = r.time;
        // Comparing the fields as one list shows the whole time on a failure, and the 678 proves
        // that milliseconds survive the round trip.
        EXPECT_EQ(
            (std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}),
            (std::vector<int>{2026, 12, 14, 13, 10, 45, 678}));
        EXPECT_EQ(r.technology, 1);
        EXPECT_EQ(r.deviceVendor, 0);
        EXPECT_EQ(r.deviceType, 0);
        ASSERT_EQ(r.quality.size(), 1u);
        EXPECT_EQ(r.quality[0].score, q.overall);
        EXPECT_LE(r.quality[0].score, 100);
        EXPECT_EQ(r.quality[0].vendor, 0);
        EXPECT_EQ(r.quality[0].algorithm, 1);
        EXPECT_EQ(r.imageType, static_cast<uint8_t>(type));
        EXPECT_EQ(r.imageFormat, static_cast<uint8_t>(format));
        EXPECT_EQ(r.properties, 0x45);
        EXPECT_EQ(r.bitDepth, 8);
        EXPECT_EQ(r.range, distance);
        EXPECT_EQ(r.roll, 0xFFFF);
        EXPECT_EQ(r.rollUncertainty, 0xFFFF);
        EXPECT_EQ(r.centreXMin, r.centreXMax);
        EXPECT_EQ(r.centreYMin, r.centreYMax);
        // The radius is doubled before rounding: 120.3 gives 240.6 and so 241, where rounding
        // first would give 240.
        EXPECT_EQ(r.diameterMin, std::lround(2 * q.irisRadius));
        EXPECT_EQ(r.diameterMax, r.diameterMin);

        const GreyImage image = DecodeImage(r, "eye" + std::to_string(i));
        ASSERT_TRUE(image.valid);
        EXPECT_EQ(image.components, 1);
        ASSERT_EQ(image.width, r.width);
        ASSERT_EQ(image.height, r.height);
        int left = -1, top = -1;
        // The match must be exact, so this also requires the JPEG 2000 and PNG images to be
        // lossless. It yields the crop's offset, which the centre checks below need.
        ASSERT_TRUE(FindInside(bmps[i], image, &left, &top)) << "not the BMP's pixels";
        // The centre, counted from 1 in the image, is the iris's in the picture.
        EXPECT_NEAR(r.centreXMin - 1 + left, q.irisX, 0.5);
        // With the crop's top edge at row 50 and a stored centre of 121, the iris lies at row 120
        // + 50 = 170 of the picture. Half a pixel is the most that rounding to a whole pixel can
        // shift it.
        EXPECT_NEAR(r.centreYMin - 1 + top, q.irisY, 0.5);
        // The cropped size is the diameter plus both margins: 2 x (1 + 0.6) = 3.2 radii wide and 2
        // x (1 + 0.2) = 2.4 high, so a radius of 100 gives 320 x 240, give or take a pixel.
        if (type == RecordImageType::kVga) {
          EXPECT_EQ(image.width, 640);
          EXPECT_EQ(image.height, 480);
        } else {
          // The iris centred, 0.6 R beside it and 0.2 R above and below.
          EXPECT_NEAR(image.width, 3.2 * q.irisRadius, 1);
          EXPECT_NEAR(image.height, 2.4 * q.irisRadius, 1);
          EXPECT_NEAR(r.centreXMin - 1, image.width / 2.0, 1);
          EXPECT_NEAR(r.centreYMin - 1, image.height / 2.0, 1);
        }
      }
    }
}

// A small record of two raw images, as bytes.
std::vector<uint8_t> SmallRecord() {
  IrisRecord record;
  record.eyes = 2;
  for (uint8_t eye : {kEyeLabelRight, kEyeLabelLeft}) {
    IrisRepresentation& r = record.representations.emplace_back();
    r.number = eye;
    r.eyeLabel = eye;
    // Two blocks with different scores make the reader step over more than one, and show a swap or
    // loss when the record is encoded again.
    r.quality = {{80, 0, 1}, {255, 0, 1}};
    r.imageType = static_cast<uint8_t>(RecordImageType::kCropped);
    r.imageFormat = static_cast<uint8_t>(RecordImageFormat::kRaw);
    r.width = 3;
    r.height = 2;
    // Six bytes match 3 x 2 raw pixels; the size arithmetic in the reader test depends on this
    // count.
    r.image = {1, 2, 3, 4, 5, 6};
  }
  return EncodeIrisRecord(record);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // The most significant byte goes first: 151 becomes 0, 0, 0, 151. The four bytes must already
  // exist, as nothing here grows the vector.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(IrisRecordReader, ReadsWhatTheWriterWroteAndRefusesMalformedRecords) {
  const std::vector<uint8_t> good = SmallRecord();
  // Header 16, then per representation 52 + 2 quality blocks of 5 + 6 image bytes.
  constexpr size_t kRep = 52 + 10 + 6;
  ASSERT_EQ(good.size(), 16 + 2 * kRep);
  IrisRecord record;
  ASSERT_EQ(ParseIrisRecord(good, record), "");
  // Encoding the parsed record again must give identical bytes, so a field the reader dropped or
  // altered shows up here unless it held its default.
  EXPECT_EQ(EncodeIrisRecord(record), good);

  // The second representation starts at byte 84. The first one's image length is at 16 + 68 - 10 =
  // 74, the four bytes just before its six image bytes.
  constexpr size_t kSecond = 16 + kRep;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;  // a word the one line carries
  } cases[] = {
      {"identifier", [](auto& b) { b[2] = 'X'; }, "identifier"},
      {"version", [](auto& b) { b[5] = '3'; }, "version"},
      {"record length", [](auto& b) { PutU32(b, 8, uint32_t(b.size() + 1)); }, "claims"},
      {"truncated", [](auto& b) { b.pop_back(); }, "claims"},
      {"truncated and its length too",
       [](auto& b) {
         // The record is now 149 bytes and says so, which gets past the total length check; the
         // second representation still claims 68 bytes with only 65 left.
         b.resize(b.size() - 3);
         PutU32(b, 8, uint32_t(b.size()));
       },
       "representation 2"},
      {"only the header", [](auto& b) { b.resize(12); }, "cut short"},
      {"trailing bytes",
       [](auto& b) {
         // The length is raised to 153 to match, so the fault left to report is the byte after the
         // last representation.
         b.push_back(0);
         PutU32(b, 8, uint32_t(b.size()));
       },
       "follow"},
      {"no representation",
       [](auto& b) {
         // Only the header stays, with its two count bytes zeroed and its length set to 16, so
         // that the missing representations are the sole complaint.
         b.resize(16);
         b[12] = b[13] = 0;
         PutU32(b, 8, 16);
       },
       "no representation"},
      {"representation longer than the record", [](auto& b) { PutU32(b, kSecond, kRep + 1); },
       "claims"},
      {"representation shorter than its header", [](auto& b) { PutU32(b, 16, 40); }, "header"},
      {"image length", [](auto& b) { PutU32(b, 16 + kRep - 10, 5); }, "image length"},
      {"quality blocks beyond the length", [](auto& b) { b[16 + 18] = 255; }, "quality"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so faults don't add up from one case to the next.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    const std::string reason = ParseIrisRecord(bad, record);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace capture
