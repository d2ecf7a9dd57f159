// The per-eye iris pictures cut out of a dual strip: the eyes, the request that asks the
// library for them, and their files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/still_files.h"
#include "setup/camera.h"
#include "setup/named_value.h"
#include "stills/picture.h"

namespace capture {

inline constexpr int32_t kIrisWidth = 640;
inline constexpr int32_t kIrisHeight = 480;
inline constexpr size_t kIrisImageBytes = static_cast<size_t>(kIrisWidth) * kIrisHeight;

// The eyes a caller asks for, as bits.
enum EyeBits : int32_t {
  kRightEyeBit = 1,
  kLeftEyeBit = 2,
  kBothEyes = kRightEyeBit | kLeftEyeBit
};

// The eyes by the words programs take for them.
inline constexpr NamedValue kEyeWords[] = {
    {"both", kBothEyes}, {"right", kRightEyeBit}, {"left", kLeftEyeBit}};

// One of the subject's eyes in a dual strip and its request; the right eye is seen in the
// strip's left half.
struct EyeSide {
  int32_t bit;
  const char* word;    // "right" or "left"
  const char* suffix;  // its file name ending
  uint8_t* DualIrisRequest::*buffer;
  EyeResult DualIrisRequest::*result;

  bool Right() const { return bit == kRightEyeBit; }
};

inline constexpr EyeSide kRightEye = {kRightEyeBit, "right", "_Right.bmp",
                                      &DualIrisRequest::RightIrisBuffer,
                                      &DualIrisRequest::RightEye};
inline constexpr EyeSide kLeftEye = {kLeftEyeBit, "left", "_Left.bmp",
                                     &DualIrisRequest::LeftIrisBuffer, &DualIrisRequest::LeftEye};
inline constexpr EyeSide kEyeSides[] = {kRightEye, kLeftEye};

// A request for the eyes of an 8-bit strip whose buffer is given (kIrisWidth x kIrisHeight
// bytes each); a null buffer leaves that eye out.
DualIrisRequest MakeIrisRequest(Picture& strip, uint8_t* rightIris, uint8_t* leftIris);

// Writes one iris picture as `path` (its capture's stem and the eye's suffix). Reporting it is
// the caller's: the viewer prints "saved <path>", talctl may print JSON instead.
SavedFile SaveIrisPicture(Camera& camera, const std::string& path, const uint8_t* image);

}  // namespace capture
