// Building an iris record from the eyes of a capture.
#include "records/eye_record.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "records/record_images.h"

namespace capture {

namespace {

// Margins of a cropped image around the iris, in iris radii.
constexpr double kCropSideMargin = 0.6;
// Both margins equal the ones iris_quality.h scores margin adequacy against, so changing them here
// alone would make that score describe a different crop.
constexpr double kCropVerticalMargin = 0.2;

CaptureTime UtcTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  const auto since = when.time_since_epoch();
  // The remainder keeps the sign of the time, so before 1970 it is negative; adding 1000 below
  // brings it into 0..999, for example -250 to 750.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
  CaptureTime t;
  t.year = static_cast<uint16_t>(utc.tm_year + 1900);
  t.month = static_cast<uint8_t>(utc.tm_mon + 1);
  t.day = static_cast<uint8_t>(utc.tm_mday);
  t.hour = static_cast<uint8_t>(utc.tm_hour);
  t.minute = static_cast<uint8_t>(utc.tm_min);
  t.second = static_cast<uint8_t>(utc.tm_sec);
  t.millisecond = static_cast<uint16_t>(millis < 0 ? millis + 1000 : millis);
  return t;
}

// Rounds to the nearest integer and saturates at the ends of a 16-bit field instead of wrapping:
// -3.2 gives 0 and 70000 gives 65535.
uint16_t Word(double v) {
  return static_cast<uint16_t>(std::clamp<long>(std::lround(v), 0, 0xFFFF));
}

struct Window {
  int32_t left, top, width, height;
};

// The part of the picture the record holds: all of it, or the iris with its margins, moved
// inside the picture where it would leave it.
Window ImageWindow(RecordImageType type, double ix, double iy, double radius) {
  // Without a positive radius there is nothing to crop around, so a cropped request then gets the
  // whole picture too.
  if (type == RecordImageType::kVga || radius <= 0) return {0, 0, kIrisWidth, kIrisHeight};
  // A radius of 100 gives 2 x 100 x 1.6 = 320 columns and 2 x 100 x 1.2 = 240 rows, each capped at
  // the picture's size. The cap also keeps the upper bounds of the clamps below from going
  // negative.
  const int32_t width =
      std::min<int32_t>(kIrisWidth, std::lround(2 * radius * (1 + kCropSideMargin)));
  const int32_t height =
      std::min<int32_t>(kIrisHeight, std::lround(2 * radius * (1 + kCropVerticalMargin)));
  // With ix = 300 and a width of 320 the window starts at 140; with ix = 100 it would start at -60
  // and is moved to 0, keeping its full width.
  const int32_t left = std::clamp<int32_t>(std::lround(ix - width / 2.0), 0, kIrisWidth - width);
  const int32_t top = std::clamp<int32_t>(std::lround(iy - height / 2.0), 0, kIrisHeight - height);
  return {left, top, width, height};
}

// Fills `r` from one eye, or returns false when its image fails to encode, in which case `r` is
// not to be used.
bool Representation(const RecordEye& eye, const IrisQuality& quality, uint16_t number,
                    const RecordOptions& options, IrisRepresentation& r) {
  const double ix = quality.measured ? quality.irisX : eye.found.IrisX;
  const double iy = quality.measured ? quality.irisY : eye.found.IrisY;
  // An eye whose limbus was not found is cropped around the library's own iris circle.
  const Window w = ImageWindow(options.type, ix, iy,
                               quality.measured ? quality.irisRadius : eye.found.IrisRadius);
  std::vector<uint8_t> rows(static_cast<size_t>(w.width) * w.height);
  for (int32_t y = 0; y < w.height; ++y) {
    // The picture is stored bottom row first while the window counts from the top, so top-down row
    // 0 is stored row kIrisHeight - 1. The copy turns the rows top-down for the encoder.
    const uint8_t* source =
        eye.picture + static_cast<size_t>(kIrisHeight - 1 - (w.top + y)) * kIrisWidth + w.left;
    std::copy(source, source + w.width, rows.begin() + static_cast<size_t>(y) * w.width);
  }
  r.image = EncodeRecordImage(options.format, rows.data(), w.width, w.height);
  if (r.image.empty()) return false;

  r.time = UtcTime(eye.taken);
  // An eye that could not be measured still gets its block, with the score kQualityNotComputed.
  r.quality = {QualityBlock{quality.overall}};
  r.number = number;
  r.eyeLabel = eye.side->Right() ? kEyeLabelRight : kEyeLabelLeft;
  r.imageType = static_cast<uint8_t>(options.type);
  r.imageFormat = static_cast<uint8_t>(options.format);
  r.width = static_cast<uint16_t>(w.width);
  r.height = static_cast<uint16_t>(w.height);
  r.range = eye.distance > 0 ? Word(eye.distance) : 1;  // a distance that could not be read
  // Centres are relative to the cut image and count from 1: ix = 300 in a window starting at 140
  // gives 161. Minimum and maximum are equal because there is a single estimate.
  r.centreXMin = r.centreXMax = Word(ix - w.left + 1);
  r.centreYMin = r.centreYMax = Word(iy - w.top + 1);
  // Only a measured limbus gives a diameter; the library's own radius serves for cropping but is
  // not recorded, and the fields keep their initial values.
  if (quality.measured) r.diameterMin = r.diameterMax = Word(2 * quality.irisRadius);
  return true;
}

}  // namespace

// Two passes put the right eyes before the left ones, keeping the caller's order within each side.
// `ordered` points into the caller's span, so nothing is copied.
BuiltRecord BuildIrisRecord(std::span<const RecordEye> eyes, const RecordOptions& options) {
  BuiltRecord built;
  std::vector<const RecordEye*> ordered;
  for (const RecordEye& eye : eyes)
    if (eye.side->Right()) ordered.push_back(&eye);
  for (const RecordEye& eye : eyes)
    if (!eye.side->Right()) ordered.push_back(&eye);
  if (ordered.empty()) return built;

  IrisRecord record;
  bool right = false, left = false;
  for (const RecordEye* eye : ordered) {
    // The figures are stored before the image is encoded, so after a failure `quality` still
    // covers the eyes up to the failing one while `bytes` stays empty.
    const IrisQuality& quality = built.quality.emplace_back(
        MeasureIrisQuality(eye->picture, kIrisWidth, kIrisHeight, eye->found));
    IrisRepresentation& r = record.representations.emplace_back();
    // The size already includes the new entry, so representations are numbered from 1.
    if (!Representation(*eye, quality, static_cast<uint16_t>(record.representations.size()),
                        options, r))
      return built;
    (eye->side->Right() ? right : left) = true;
  }
  // This counts sides, not pictures: two pictures of the right eye still give 1.
  record.eyes = right && left ? 2 : 1;
  built.bytes = EncodeIrisRecord(record);
  return built;
}

// Each kEyeSides entry names its result and buffer in the request by member pointers. The pictures
// are not copied here, so the request's buffers must stay valid during the call. When no eye
// qualifies, the result is empty.
BuiltRecord BuildIrisRecord(const DualIrisRequest& request, int32_t distance,
                            std::chrono::system_clock::time_point taken,
                            const RecordOptions& options) {
  std::vector<RecordEye> eyes;
  for (const EyeSide& side : kEyeSides) {
    const EyeResult& found = request.*side.result;
    if (found.NotFound == 0 && request.*side.buffer != nullptr)
      eyes.push_back({&side, request.*side.buffer, found, taken, distance});
  }
  return BuildIrisRecord(eyes, options);
}

}  // namespace capture
