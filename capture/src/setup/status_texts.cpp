// The status codes of talcore.h in words.
#include "setup/status_texts.h"

#include "talcore.h"

namespace capture {

namespace {

// Turns a status code into a phrase by searching a small constant table from top to bottom; a code
// without a row gets a fixed fallback.
struct StatusText {
  int32_t status;
  const char* meaning;
};

constexpr StatusText kStatusTexts[] = {
    {OC_ERROR, "the camera or the library failed"},
    {OC_ERR_CONTROL, "control not handled"},
    {OC_ERR_VALUE, "value out of range"},
    {OC_ERR_FORMAT, "value outside the accepted set"},
    {OC_ERR_STATE, "not possible in the camera's current state"},
    {OC_ERR_BUFFER, "buffer too small"},
    {OC_ERR_NO_DEVICE, "no camera found"},
    {OC_ERR_ACCESS, "the camera is held by another program, or its device is not yours"},
};

}  // namespace

// The result points at a string literal, so it is never null, stays valid for the whole run and
// must not be freed.
const char* StatusMeaning(int32_t status) {
  for (const StatusText& text : kStatusTexts) {
    if (text.status == status) return text.meaning;
  }
  return "unexpected status";
}

}  // namespace capture
