// UTF-16 to UTF-8 without allocation: the result goes into the caller's fixed buffer.
#include "image/utf16_path.h"

#include "image/system_error_codes.h"

namespace talcore {

namespace {

constexpr bool IsHighSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

int32_t Utf16ToNativePath(const uint16_t* name, char (&out)[kNativePathBytes]) {
  if (!name) return kSystemInvalidParameter;
  size_t used = 0;
  auto put = [&](uint32_t byte) {
    if (used + 1 >= kNativePathBytes) return false;  // keep room for the terminator
    out[used++] = static_cast<char>(byte);
    return true;
  };
  for (const uint16_t* unit = name; *unit != 0; ++unit) {
    uint32_t code = *unit;
    // A valid pair is consumed whole below, so a low surrogate met here has no high one before it.
    if (IsLowSurrogate(code)) return kSystemInvalidName;
    if (IsHighSurrogate(code)) {
      // Reading one unit ahead stays inside the text: at worst it is the terminator, which fails
      // this test.
      if (!IsLowSurrogate(unit[1])) return kSystemInvalidName;
      // The pair 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (unit[1] - 0xDC00);
      ++unit;
    }
    bool fits;
    if (code < 0x80) {
      fits = put(code);
    } else if (code < 0x800) {
      // 0xE9 becomes 0xC3 0xA9; the && stops at the first byte that does not fit.
      fits = put(0xC0 | (code >> 6)) && put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      fits =
          put(0xE0 | (code >> 12)) && put(0x80 | ((code >> 6) & 0x3F)) && put(0x80 | (code & 0x3F));
    } else {
      fits = put(0xF0 | (code >> 18)) && put(0x80 | ((code >> 12) & 0x3F)) &&
             put(0x80 | ((code >> 6) & 0x3F)) && put(0x80 | (code & 0x3F));
    }
    if (!fits) return kSystemNameTooLong;
  }
  // The error returns skip this, leaving out unterminated and possibly holding part of the name;
  // put keeps used at 4095 or less.
  out[used] = '\0';
  return kSystemSuccess;
}

}  // namespace talcore
