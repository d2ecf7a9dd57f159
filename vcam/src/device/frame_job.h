// Everything one frame depends on, snapshotted from the registers and the subject so that
// the frame can be rendered without holding the camera's lock.
#pragma once

#include <array>
#include <cstdint>

#include "device/jpeg_encoder.h"
#include "device/picture_adjust.h"
#include "scene/scene.h"

namespace vcam::device {

struct FrameJob {
  int channel = 0;
  uint64_t frameNumber = 0;
  double timeSeconds = 0;
  scene::Readout readout;
  scene::Exposure exposure;  // toneCurve is set from the fields below when rendering
  bool hasToneCurve = false;
  uint32_t toneCurveGeneration = 0;
  std::array<uint8_t, 256> toneCurve{};
  scene::Subject subject;
  PictureSettings picture;
  bool overlay = false;
  bool compressed = false;
  uint32_t quantGeneration = 0;
  QuantTables quant{};
  bool corruptJpeg = false;
};

}  // namespace vcam::device
