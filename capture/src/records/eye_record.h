// An iris record from one dual-iris capture in one call: each eye's quality figures measured,
// its image cut (VGA or cropped) and encoded, and the record's bytes, the same for every
// program that saves records.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quality/iris_quality.h"
#include "records/iris_record.h"
#include "setup/named_value.h"
#include "stills/iris_pictures.h"

namespace capture {

struct RecordOptions {
  RecordImageType type = RecordImageType::kVga;
  RecordImageFormat format = RecordImageFormat::kJpeg2000;
};

// The image types and formats by the words programs take for them.
inline constexpr NamedValue kRecordTypeWords[] = {
    {"vga", static_cast<int32_t>(RecordImageType::kVga)},
    {"cropped", static_cast<int32_t>(RecordImageType::kCropped)}};
inline constexpr NamedValue kRecordFormatWords[] = {
    {"jp2", static_cast<int32_t>(RecordImageFormat::kJpeg2000)},
    {"png", static_cast<int32_t>(RecordImageFormat::kPng)},
    {"raw", static_cast<int32_t>(RecordImageFormat::kRaw)}};

// One eye as a capture cut it: its kIrisWidth x kIrisHeight picture (rows bottom-up), where
// the library found it in that picture, when, and the subject's distance then (millimetres,
// 0 when it could not be read).
struct RecordEye {
  const EyeSide* side;
  const uint8_t* picture;
  EyeResult found;
  std::chrono::system_clock::time_point taken;
  int32_t distance;
};

struct BuiltRecord {
  std::vector<IrisQuality> quality;  // per eye, in the record's order (right eye first)
  std::vector<uint8_t> bytes;        // empty when no eye was given or an image failed to encode
};

BuiltRecord BuildIrisRecord(std::span<const RecordEye> eyes, const RecordOptions& options);

// The same from a request that OcGetDualIrisImages answered: every eye it found.
BuiltRecord BuildIrisRecord(const DualIrisRequest& request, int32_t distance,
                            std::chrono::system_clock::time_point taken,
                            const RecordOptions& options);

}  // namespace capture
