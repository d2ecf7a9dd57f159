// The library's resolution table: the sizes a resolution id stands for, smallest first.
#pragma once

#include <cstdint>

namespace talcore {

struct ResolutionEntry {
  uint16_t width;
  uint16_t height;
  uint16_t id;
  char16_t text[16];
};

inline constexpr ResolutionEntry kResolutionTable[] = {
    {160, 120, 1, u"160x120"},      {176, 144, 2, u"176x144"},
    {240, 180, 3, u"240x180"},      {320, 240, 4, u"320x240"},
    {352, 288, 5, u"352x288"},      {640, 480, 6, u"640x480"},
    {800, 600, 7, u"800x600"},      {1024, 768, 8, u"1024x768"},
    {1280, 960, 9, u"1280x960"},    {1280, 1024, 10, u"1280x1024"},
    {1600, 1200, 11, u"1600x1200"}, {2048, 1536, 12, u"2048x1536"},
    {2560, 1920, 14, u"2560x1920"}, {0, 0, 0, u""},
};

}  // namespace talcore
