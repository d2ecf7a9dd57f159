/* A C99 program that includes the public header and calls every export, linked against the
 * shared library as a user's program is. With no camera present every device export must
 * answer with a status, never crash. */
#include <stdio.h>

#include "talcore.h"

static int failures = 0;

static void expect(const char* what, int32_t got, int32_t want) {
  if (got != want) {
    fprintf(stderr, "%s: got %d, want %d\n", what, (int)got, (int)want);
    ++failures;
  }
}

int main(void) {
  uint8_t buffer[16] = {0};
  uint32_t n = 0;
  /* "/nonexistent-folder/x" in UTF-16: nothing may be written by this test */
  const uint16_t wide[] = {'/', 'n', 'o', 'n', 'e', 'x', 'i', 's', 't', 'e', 'n', 't', '/', 'x', 0};
  DualIrisRequest request = {0};
  request.Size = sizeof request;

  expect("OcClose", OcClose(), OC_SUCCESS);
  expect("OcGetImage", OcGetImage(buffer, sizeof buffer, &n), OC_ERROR);
  expect("OcGetControlValue", OcGetControlValue(OC_CONTROL_AGC, buffer, 2, &n), OC_ERROR);
  expect("OcSetControlValue", OcSetControlValue(OC_CONTROL_AGC, 1, 2), OC_ERROR);
  expect("OcSetControlPValue", OcSetControlPValue(OC_CONTROL_AGC, buffer, 2), OC_ERROR);
  expect("OcDecompressMjpg", OcDecompressMjpg(buffer, 16, buffer, 16, OC_FORMAT_RGB24), OC_ERROR);
  expect("OcGetDualIrisImages", OcGetDualIrisImages(&request), OC_ERROR);
  /* The file writers need no device; they answer with a system error code or 0. */
  expect("OcSaveBmpA", OcSaveBmpA("/nonexistent/x.bmp", buffer, 0, buffer, 0), 3);
  expect("OcSaveBmpW", OcSaveBmpW(wide, buffer, 0, buffer, 0), 3);
  expect("OcSaveJpgA", OcSaveJpgA("/nonexistent/x.jpg", buffer, sizeof buffer), 13);
  expect("OcSaveJpgW", OcSaveJpgW(wide, buffer, sizeof buffer), 13);
  {
    const int32_t status = OcOpen();
    if (status == OC_SUCCESS) OcClose();
  }
  printf("%d passed, %d failed\n", 12 - failures, failures);
  return failures == 0 ? 0 : 1;
}
