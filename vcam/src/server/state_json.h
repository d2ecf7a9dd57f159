// The operator's view of the camera as one JSON document (`ctl state`).
#pragma once

#include <nlohmann/json.hpp>

#include "device/camera_snapshot.h"

namespace vcam::server {

nlohmann::json StateJson(const device::CameraSnapshot& snapshot, bool hostHeld);

}  // namespace vcam::server
