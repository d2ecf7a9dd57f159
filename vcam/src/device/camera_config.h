// What makes one virtual camera unit different from another: its sensors, versions, identity
// strings, seed and defect calibration. Filled from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vcam::device {

struct SensorSize {
  int width = 0;
  int height = 0;
};

// What the defect table in camera memory holds: the unit's calibration, nothing (the frames
// then carry no defects either), or a table whose header is broken.
enum class DefectMode { Default, None, Corrupt };

struct CameraConfig {
  uint64_t seed = 1;
  std::string scenario = "static";
  SensorSize irisSensor{2560, 1920};
  SensorSize faceSensor{1600, 1200};
  uint16_t hardwareVersion = 0x0102;
  uint16_t firmwareVersion = 0x0105;
  std::optional<std::string> serial;  // no serial number string when empty
  uint16_t nominalDistanceMm = 300;
  DefectMode defects = DefectMode::Default;
};

}  // namespace vcam::device
