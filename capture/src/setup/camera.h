// A program's way to the camera: the library's exports, one virtual call each, so that a
// test can watch every call on its way to the real library.
#pragma once

#include <cstdint>

#include "talcore.h"

namespace capture {

class Camera {
 public:
  virtual ~Camera() = default;
  virtual int32_t Open() { return OcOpen(); }
  virtual int32_t Close() { return OcClose(); }
  virtual int32_t GetImage(uint8_t* buffer, uint32_t capacity, uint32_t* imageBytes) {
    return OcGetImage(buffer, capacity, imageBytes);
  }
  virtual int32_t GetControl(uint32_t id, void* buffer, uint32_t bufferBytes) {
    return OcGetControlValue(id, buffer, bufferBytes, nullptr);
  }
  virtual int32_t SetControl(uint32_t id, int32_t value, uint32_t valueBytes = 4) {
    return OcSetControlValue(id, value, valueBytes);
  }
  virtual int32_t SaveBmp(const char16_t* path, const uint8_t* pixels, uint32_t pixelBytes,
                          const void* header, uint32_t headerBytes) {
    return OcSaveBmpW(reinterpret_cast<const uint16_t*>(path), pixels, pixelBytes, header,
                      headerBytes);
  }

  virtual int32_t SaveJpg(const char16_t* path, const uint8_t* frame, uint32_t frameBytes) {
    return OcSaveJpgW(reinterpret_cast<const uint16_t*>(path), frame, frameBytes);
  }
  virtual int32_t DecompressMjpg(uint8_t* destination, int32_t destinationSize,
                                 const uint8_t* source, int32_t sourceLength, int32_t format) {
    return OcDecompressMjpg(destination, destinationSize, source, sourceLength, format);
  }
  virtual int32_t GetDualIrisImages(DualIrisRequest* request) {
    return OcGetDualIrisImages(request);
  }

  // A control read into a 4-byte buffer; 0 when the read fails.
  int32_t ReadInt(uint32_t id) {
    int32_t value = 0;
    if (GetControl(id, &value, sizeof value) != OC_SUCCESS) return 0;
    return value;
  }
  // A control read into a 2-byte buffer, as the loop reads its flags; 0 when the read fails.
  int32_t ReadFlag(uint32_t id) {
    uint16_t value = 0;
    if (GetControl(id, &value, sizeof value) != OC_SUCCESS) return 0;
    return value;
  }
};

// The library's exports, remembering why the last open failed (16 no camera, 17 held by another
// program), for a program that tells its user.
class OpenStatusCamera : public Camera {
 public:
  int32_t Open() override {
    openStatus = Camera::Open();
    return openStatus;
  }
  int32_t openStatus = OC_ERROR;
};

}  // namespace capture
