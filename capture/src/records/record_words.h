// The words for a record's coded fields as the iris record format defines them, for programs
// that show records written by anyone: eye labels, image types, and the image-properties bits
// (orientation each way, compression history).
#pragma once

#include <cstdint>

namespace capture {

// "undefined", "right", "left"; "reserved" for a code the format does not define.
const char* EyeLabelWord(uint8_t label);

// "uncropped", "vga", "cropped", "cropped and masked"; "reserved" for any other code.
const char* ImageTypeWord(uint8_t type);

struct ImageProperties {
  const char* horizontal;   // orientation, bits 0-1: "undefined", "base", "flipped"
  const char* vertical;     // orientation, bits 2-3: the same words
  const char* compression;  // history, bits 6-7: "undefined", "lossless or none", "lossy"
};

// Each field's word; "reserved" for the value 3 of a field.
ImageProperties DescribeImageProperties(uint8_t properties);

}  // namespace capture
