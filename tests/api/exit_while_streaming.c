/* A program that leaves the camera open and streaming to the end, as many users' programs do,
 * and then uses it from an atexit handler, registered before the library was first called, so
 * it runs after the library's own static objects would be torn down: a last picture, then
 * OcClose. Exit status 0 when every call went well. */
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include "talcore.h"

static uint8_t picture[320 * 240];

static void CloseAtExit(void) {
  uint32_t bytes = 0;
  if (OcGetImage(picture, sizeof picture, &bytes) != OC_SUCCESS) _exit(5);
  OcClose();
}

int main(void) {
  uint32_t bytes = 0;
  if (atexit(CloseAtExit) != 0) return 2;
  if (OcOpen() != OC_SUCCESS) return 3;
  if (OcSetControlValue(OC_CONTROL_RESOLUTION, 4, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_FORMAT, OC_FORMAT_RGB8, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2) != OC_SUCCESS ||
      OcGetImage(picture, sizeof picture, &bytes) != OC_SUCCESS) {
    return 4;
  }
  return 0;
}
