// Loading a channel's list of defective pixels from the camera's memory.
#pragma once

#include "device/device_state.h"

namespace talcore {

inline constexpr uint16_t kIrisDefectTableAddress = 0x0200;
inline constexpr uint16_t kFaceDefectTableAddress = 0x1200;

// Fills the selected channel's DefectList from camera memory; a table with a bad header
// leaves the list empty (all zero).
void LoadDefectList(DeviceState& state);

}  // namespace talcore
