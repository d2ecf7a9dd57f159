// Standard iris image records (ISO/IEC 19794-6:2011): the record as fields, its bytes
// (big-endian throughout) and the strict reader that refuses a malformed one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace capture {

inline constexpr uint8_t kEyeUnknown = 0;
inline constexpr uint8_t kEyeLabelRight = 1;
inline constexpr uint8_t kEyeLabelLeft = 2;

enum class RecordImageType : uint8_t { kVga = 2, kCropped = 3 };
enum class RecordImageFormat : uint8_t { kRaw = 2, kJpeg2000 = 10, kPng = 14 };

// Base orientation both ways (bits 0-1 and 2-3 = 1) and a lossless history (bits 6-7 = 1).
inline constexpr uint8_t kBaseLosslessProperties = 0x45;
inline constexpr uint8_t kTechnologyCmosCcd = 1;
inline constexpr uint16_t kUndefinedAngle = 0xFFFF;
// This project's own quality algorithm, under an unregistered vendor.
inline constexpr uint16_t kQualityVendor = 0;
inline constexpr uint16_t kQualityAlgorithm = 1;

struct CaptureTime {  // UTC
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint16_t millisecond = 0;
};

struct QualityBlock {
  uint8_t score = 0;  // 0..100, 255 not computed
  uint16_t vendor = kQualityVendor;
  uint16_t algorithm = kQualityAlgorithm;
};

// One iris image and its header.
struct IrisRepresentation {
  CaptureTime time;
  uint8_t technology = kTechnologyCmosCcd;
  uint16_t deviceVendor = 0, deviceType = 0;
  std::vector<QualityBlock> quality;
  uint16_t number = 1;
  uint8_t eyeLabel = kEyeUnknown;
  uint8_t imageType = 0;
  uint8_t imageFormat = 0;
  uint8_t properties = kBaseLosslessProperties;
  uint16_t width = 0, height = 0;
  uint8_t bitDepth = 8;
  uint16_t range = 0;  // mm; 0 unassigned, 1 failed
  uint16_t roll = kUndefinedAngle, rollUncertainty = kUndefinedAngle;
  uint16_t centreXMin = 0, centreXMax = 0, centreYMin = 0, centreYMax = 0;  // from 1
  uint16_t diameterMin = 0, diameterMax = 0;
  std::vector<uint8_t> image;  // a JP2 or PNG file, or raw rows top-down
};

struct IrisRecord {
  uint8_t certification = 0;
  uint8_t eyes = 0;  // 0 unknown, 1 one eye, 2 both
  std::vector<IrisRepresentation> representations;
};

inline constexpr size_t kRecordHeaderBytes = 16;
// A representation's bytes before its quality blocks' and its image's.
inline constexpr size_t kRepresentationFixedBytes = 52;
inline constexpr size_t kQualityBlockBytes = 5;

// The record's bytes; lengths and counts come from the fields.
std::vector<uint8_t> EncodeIrisRecord(const IrisRecord& record);

// Checks the general header at the start of `header` (kRecordHeaderBytes, or the whole file
// when it is shorter) and gives the record's length as it declares it: an empty answer, or the
// reason the bytes are no record, before anything else is read.
std::string ParseIrisRecordHeader(std::span<const uint8_t> header, uint32_t& length);

// Reads a record's bytes into `record`. An empty answer means the record is well formed;
// otherwise it is the one-line reason it is not (identifier, version, a certification flag
// other than 0, a length that disagrees with the bytes, truncation, a representation without
// an image), and `record` holds what was read up to there.
std::string ParseIrisRecord(std::span<const uint8_t> bytes, IrisRecord& record);

}  // namespace capture
