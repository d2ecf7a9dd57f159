// Loading a channel's list of defective pixels from the camera's memory.
#pragma once

#include "device/device_state.h"

namespace talcore {

inline constexpr uint16_t kIrisDefectTableAddress = 0x0200;
inline constexpr uint16_t kFaceDefectTableAddress = 0x1200;

// Fills the selected channel's DefectList from camera memory; a table with a bad header
// leaves the list empty (all zero). The table is read once per open: a list that every read
// delivered is kept for later selections of the channel.
void LoadDefectList(DeviceState& state);

// The camera's memory may have been written (through the indirect registers): the next
// selection of either channel reads its table again.
void ForgetDefectLists(DeviceState& state);

}  // namespace talcore
