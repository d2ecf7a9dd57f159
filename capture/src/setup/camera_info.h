// What a program tells its user about the open camera: identity, versions, sensor sizes and
// the distance the camera takes its best pictures at.
#pragma once

#include <cstdint>
#include <string>

#include "settings/viewer_settings.h"
#include "setup/camera.h"
#include "setup/camera_setup.h"

namespace capture {

struct CameraInfo {
  std::string manufacturer;  // as the camera names them, UTF-8
  std::string product;
  std::string serialNumber;
  int32_t vendorId = 0;
  int32_t productId = 0;
  std::string hardwareVersion;  // "1.02"
  std::string firmwareVersion;
  std::string driverVersion;
  std::string libraryVersion;
  int32_t irisSensorWidth = 0, irisSensorHeight = 0;
  int32_t faceSensorWidth = 0, faceSensorHeight = 0;
  int32_t nominalDistanceMm = 0;
};

// From what StartCamera read into `identity` and `settings`, and the camera's nominal distance.
CameraInfo DescribeCamera(Camera& camera, const CameraIdentity& identity,
                          const ViewerSettings& settings);

}  // namespace capture
