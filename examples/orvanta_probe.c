/* Drives one camera from start to end: open it, print what it says about itself, set up a stream,
   then pull frames until the time is up and close. The calls pass no handle, so they all act on
   the one camera OcOpen took, and each exit after a successful open goes through OcClose first.
   Bad arguments end with exit code 2 before the camera is touched; a failed open, setup or frame
   ends with 1. The feature macro has to precede the headers, or a strict C build may not declare
   clock_gettime. */
#define _POSIX_C_SOURCE 199309L /* nanosleep */
/* orvanta-probe: opens the first Orvanta camera, prints its identity, then streams the iris
 * preview and prints, twice a second, the frame rate, the picture's mean level, the subject
 * distance and the capture button. A small user of the public C API. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "talcore.h"

/* Seconds on the monotonic clock, which setting the wall clock does not move; only differences
   between two readings mean anything. */
static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static const char* StatusText(int32_t status) {
  switch (status) {
    case OC_ERR_NO_DEVICE: return "no camera found";
    case OC_ERR_ACCESS: return "the camera is held by another program";
    default: return "the camera could not be opened";
  }
}

/* A text the library does not deliver leaves its line out instead of printing an empty one. */
static void PrintText(const char* label, uint32_t control) {
  char text[512];
  uint32_t n = 0;
  if (OcGetControlValue(control, text, sizeof text, &n) == OC_SUCCESS) {
    printf("%-14s %s\n", label, text);
  }
}

/* A failed read gives 0, which callers cannot tell from a real 0. */
static unsigned ReadWord(uint32_t control) {
  uint16_t value = 0;
  return OcGetControlValue(control, &value, sizeof value, NULL) == OC_SUCCESS ? value : 0;
}

/* The high byte is printed before the point, the low byte after it as two decimal digits: 0x0203
   gives 2.03 and 0x010A gives 1.10. */
static void PrintVersion(const char* label, uint32_t control) {
  const unsigned v = ReadWord(control);
  printf("%-14s %u.%02u\n", label, v >> 8, v & 0xFF);
}

int main(int argc, char** argv) {
  double seconds = 10;
  for (int i = 1; i < argc; ++i) {
    /* A trailing --seconds with no value falls through to the usage text. atof turns text that is
       not a number into 0, so the loop below then never runs. */
    if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = atof(argv[++i]);
    } else {
      fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
      return 2;
    }
  }

  const int32_t status = OcOpen();
  if (status != OC_SUCCESS) {
    fprintf(stderr, "orvanta-probe: %s (status %d)\n", StatusText(status), (int)status);
    return 1;
  }
  PrintText("manufacturer", OC_CONTROL_MANUFACTURER_A);
  PrintText("product", OC_CONTROL_PRODUCT_A);
  PrintText("serial number", OC_CONTROL_SERIAL_NUMBER_A);
  printf("%-14s %04x:%04x\n", "usb id", ReadWord(OC_CONTROL_VENDOR_ID),
         ReadWord(OC_CONTROL_PRODUCT_ID));
  PrintVersion("hardware", OC_CONTROL_HARDWARE_VERSION);
  PrintVersion("firmware", OC_CONTROL_FIRMWARE_VERSION);
  PrintVersion("driver", OC_CONTROL_DRIVER_VERSION);
  PrintVersion("library", OC_CONTROL_LIBRARY_VERSION);
  printf("%-14s %ux%u\n", "iris sensor", ReadWord(OC_CONTROL_MAX_WIDTH),
         ReadWord(OC_CONTROL_MAX_HEIGHT));
  printf("%-14s %u mm\n", "nominal", ReadWord(OC_CONTROL_NOMINAL_DISTANCE));

  /* The iris preview strip: a 640x180 window through both eyes of a 640x480 readout, 8-bit,
   * with automatic acquisition armed. */
  static uint8_t picture[640 * 180];
  /* The chain stops at the first refused setting, and the stream is started last, so it never runs
     with a half-made setup. */
  if (OcSetControlValue(OC_CONTROL_WINDOW_WIDTH, 640, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_WINDOW_HEIGHT, 180, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_SOURCE_WIDTH, 640, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_SOURCE_HEIGHT, 480, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_AOI_Y, 150, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_FORMAT, OC_FORMAT_RGB8, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_AUTO_ACQUIRE, 1, 2) != OC_SUCCESS ||
      OcSetControlValue(OC_CONTROL_CAPTURE, 1, 2) != OC_SUCCESS) {
    fprintf(stderr, "orvanta-probe: the preview could not be started\n");
    OcClose();
    return 1;
  }
  const double start = Now();
  double report = start + 0.5;
  unsigned frames = 0;
  while (Now() - start < seconds) {
    uint32_t bytes = 0;
    if (OcGetImage(picture, sizeof picture, &bytes) != OC_SUCCESS) {
      fprintf(stderr, "orvanta-probe: no picture from the camera\n");
      OcClose();
      return 1;
    }
    ++frames;
    /* Every frame is counted, but its pixels are summed only when a report is due. */
    if (Now() < report) continue;
    unsigned long sum = 0;
    for (uint32_t i = 0; i < bytes; ++i) sum += picture[i];
    /* The count covers half a second, so 15 frames print as 30.0 frames/s. A frame of 0 bytes
       prints level 0 instead of dividing by zero. */
    printf("t=%5.1fs  %5.1f frames/s  mean level %3lu  distance %4u mm  %-9s  button %s\n",
           report - start, frames / 0.5, bytes ? sum / bytes : 0, ReadWord(OC_CONTROL_DISTANCE),
           ReadWord(OC_CONTROL_AUTO_ACQUIRE_READY) ? "ready" : "not ready",
           ReadWord(OC_CONTROL_CAPTURE_BUTTON) ? "pressed" : "up");
    fflush(stdout);
    frames = 0;
    /* Stepping from the planned time, not from Now(), keeps late frames from shifting the later
       reports. */
    report += 0.5;
  }
  OcClose();
  return 0;
}
