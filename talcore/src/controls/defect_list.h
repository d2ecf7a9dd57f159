// Loading a channel's list of defective pixels from the camera's memory.
#pragma once

#include "device/device_state.h"

namespace talcore {

inline constexpr uint16_t kIrisDefectTableAddress = 0x0200;
inline constexpr uint16_t kFaceDefectTableAddress = 0x1200;

// Fills the selected channel's DefectList from camera memory; a table with a bad header
// leaves the list empty (all zero). A table is a few hundred word reads, so it is read when
// the channel first repairs a frame, not at every open or selection, and a list that every
// read delivered is kept until the device is closed.
void LoadDefectList(DeviceState& state);

// The camera's memory may have been written (through the indirect registers): the next
// repaired frame of either channel reads its table again.
void ForgetDefectLists(DeviceState& state);

}  // namespace talcore
