/* A program from outside this project, built against an installed Talcore the way a user's
 * would be: opens the first camera, prints its product name and serial number, closes it.
 * Exits 0 only if all of that worked. */
#include <stdio.h>
#include <talcore.h>

static int PrintText(const char* label, uint32_t control) {
  char text[256];
  uint32_t length = 0;
  const int32_t status = OcGetControlValue(control, text, sizeof text, &length);
  if (status != OC_SUCCESS) {
    fprintf(stderr, "reading %s failed with status %d\n", label, (int)status);
    return 0;
  }
  printf("%s: %s\n", label, text);
  return 1;
}

int main(void) {
  const int32_t status = OcOpen();
  if (status != OC_SUCCESS) {
    fprintf(stderr, "OcOpen failed with status %d\n", (int)status);
    return 1;
  }
  const int ok =
      PrintText("product", OC_CONTROL_PRODUCT_A) && PrintText("serial", OC_CONTROL_SERIAL_NUMBER_A);
  const int32_t closed = OcClose();
  if (closed != OC_SUCCESS) {
    fprintf(stderr, "OcClose failed with status %d\n", (int)closed);
  }
  return ok && closed == OC_SUCCESS ? 0 : 1;
}
