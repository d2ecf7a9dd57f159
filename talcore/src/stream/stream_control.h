// The stream operation behind control Capture: programs the window, sizes the buffers and
// starts or stops the selected channel's stream.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

// Mode 0 stops, 1 streams continuously, 2 takes single stills. 0, or 1 when the start failed
// (the stream is then stopped and the image buffers freed).
int SetStreamMode(DeviceState& state, uint16_t mode);

// Bytes of one converted picture of `format` for a width x height window; `previous` for the
// pass-through of raw frames, whose size the frame itself tells.
int32_t OutputImageSizeFor(uint16_t format, int32_t width, int32_t height, int32_t previous);

// True when the camera sends this channel's frames JPEG-compressed.
bool SendsCompressed(const ChannelConfig& channel);

}  // namespace talcore
