// OcDecompressMjpg: one compressed camera frame (as format 11 delivers it) decoded with the open
// device's JPEG decoder into one of the library's pixel formats.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

// Formats 7 and 21 receive the decoder's YUYV picture top row first; 1, 2, 4 and 6 its
// bottom-up conversion. No rotation is applied. Status 4 for any other format (before the
// lock is taken), 1 when the lock is not obtained in time, the stream is refused or memory
// runs out, 8 when the picture does not fit `destinationSize`; the destination is untouched
// by every failure.
int32_t DecompressMjpg(DeviceState& state, uint8_t* destination, int32_t destinationSize,
                       const uint8_t* source, int32_t sourceLength, int32_t format);

}  // namespace talcore
