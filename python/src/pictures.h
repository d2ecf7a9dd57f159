// Pictures as NumPy arrays: the pixel formats by name, and arrays the library writes into and
// Python reads top row first, in rows one after the other as OpenCV, Pillow and NumPy expect.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "setup/camera.h"

namespace talcore_python {

struct PixelFormat {
  const char* name;
  int32_t code;       // OC_FORMAT_*
  int32_t channels;   // 1: the array is (height, width)
  int32_t itemBytes;  // 1 uint8, 2 uint16
  bool bottomUp;      // the library writes the last row first
  bool capturable;    // a camera mode may deliver it (else decoding only)
};

// The format named `name` (ValueError naming `argument` and the choices otherwise); one a camera
// mode delivers unless `decoding`.
const PixelFormat& FindPixelFormat(const std::string& name, const char* argument, bool decoding);

// A (width, height) tuple of two positive whole numbers, or nothing for None; TypeError or
// ValueError naming `argument` otherwise.
std::optional<std::pair<int32_t, int32_t>> ParseSize(const pybind11::object& size,
                                                     const char* argument);

// A zeroed width x height picture of `format` for the library to write into: `array` is the
// picture as Python gets it (C-contiguous, writable, owning its memory), `bits` its memory,
// where the library writes its rows in its own order. Upright() then puts them top row first.
struct Picture {
  pybind11::array array;
  uint8_t* bits;
  uint64_t bytes;
  uint64_t rowBytes;
  int32_t rows;
  bool bottomUp;  // the library writes the last row first

  // Turns the rows the library wrote into top-row-first order, in place, in one pass. Needs no
  // GIL.
  void Upright() const;
};
Picture NewPicture(const PixelFormat& format, int32_t width, int32_t height);

// What the camera said when a picture was taken, handed to Python with it.
struct PictureFacts {
  int64_t frameNumber = 0;  // the frame's place in its frames() iterator, from 0; 0 for a still
  std::chrono::steady_clock::time_point taken;      // on time.monotonic()'s clock
  std::chrono::system_clock::time_point takenWall;  // on time.time()'s clock
  int32_t distance = 0;                             // the subject's, in millimetres; 0 for none
  std::optional<bool> ready;  // the library calls the subject ready (the iris camera only)
};

// Reads the subject's distance and, on the iris camera, the readiness flag, and notes the time:
// right after the picture came, with the library's call lock held.
PictureFacts NoteFacts(capture::Camera& library, bool irisCamera, int64_t frameNumber);

// The picture as a talcore.Picture, the array with `metadata` holding the facts.
pybind11::object Stamped(const Picture& picture, const PictureFacts& facts);

// Defines talcore.Picture.
void DefinePicture(pybind11::module_& module);

// The bytes a width x height picture of `format` takes.
uint64_t PictureBytes(const PixelFormat& format, int32_t width, int32_t height);

}  // namespace talcore_python
