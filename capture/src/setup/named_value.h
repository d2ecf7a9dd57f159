// A word a program takes on its command line or as an argument, and the value it stands for:
// the same words for talctl and every other program of the camera.
#pragma once

#include <cstdint>
#include <string_view>

namespace capture {

struct NamedValue {
  std::string_view word;
  int32_t value;
};

}  // namespace capture
