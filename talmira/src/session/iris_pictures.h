// The per-eye iris pictures cut out of a dual strip: the request that asks the library for
// them, and their files, shared by the viewer's captures and talctl's.
#pragma once

#include <cstdint>
#include <string>

#include "camera.h"
#include "picture.h"

namespace talmira {

inline constexpr int32_t kIrisWidth = 640;
inline constexpr int32_t kIrisHeight = 480;

// File name endings; the subject's right eye is seen in the strip's left half.
inline constexpr char kRightIrisSuffix[] = "_Right.bmp";
inline constexpr char kLeftIrisSuffix[] = "_Left.bmp";

// A request for the eyes of an 8-bit strip whose buffer is given (kIrisWidth x kIrisHeight
// bytes each); a null buffer leaves that eye out.
DualIrisRequest MakeIrisRequest(Picture& strip, uint8_t* rightIris, uint8_t* leftIris);

struct SavedFile {
  std::string path;
  int32_t status;  // the writer's: 0, or a system error code
};

// Writes one iris picture as `prefix`_`stamp``suffix`, the next free name. Reporting it is the
// caller's: the viewer prints "saved <path>", talctl may print JSON instead.
SavedFile SaveIrisPicture(Camera& camera, const std::string& prefix, const std::string& stamp,
                          const char* suffix, const uint8_t* image);

}  // namespace talmira
