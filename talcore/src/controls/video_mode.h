// Video-mode programming of the selected channel (resolution, zoom, the stream window with
// rotation) and the two bulk re-sends of a channel's record at selection.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

int SetResolution(DeviceState& state, uint16_t id);
int SetZoom(DeviceState& state, uint16_t factor);
// The id of the largest table entry that fits the sensor; `current` when even the first
// does not.
uint16_t MaxResolution(uint16_t maxWidth, uint16_t maxHeight, uint16_t current);
// Sends window, source, offsets and flips for the stream rotation; sets RotationAngle,
// FrameWidth and FrameHeight.
void ProgramStreamWindow(DeviceState& state);
// Re-sends the basic settings (and reads the sensor size and shutter rate).
void ApplyChannelSettings(DeviceState& state);
// Re-sends the extended settings (illumination, flash, audio, acquisition, LED) and reads the
// nominal distance on the iris channel.
void ApplyChannelModes(DeviceState& state);

}  // namespace talcore
