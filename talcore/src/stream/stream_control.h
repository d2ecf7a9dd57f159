// The stream operation behind control Capture: programs the window, sizes the buffers and
// starts or stops the selected channel's stream.
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

// Mode 0 stops, 1 streams continuously, 2 takes single stills. 0, or 1 when the start failed
// (the stream is then stopped and the image buffers freed), among others for a window whose
// buffers would not fit 32-bit byte counts.
int SetStreamMode(DeviceState& state, uint16_t mode);

// Bytes of one converted picture of `format` for a width x height window; `previous` for the
// pass-through of raw frames, whose size the frame itself tells. In 64 bits: the sides come
// from the camera's maxima.
int64_t OutputImageSizeFor(uint16_t format, int64_t width, int64_t height, int64_t previous);

// What one bulk read asks for, for a frame of the camera's width x height: the raw frame, or
// room for a compressed frame's headers and tables and a scan that never needs more.
int64_t TransferBytesFor(bool compressed, int64_t width, int64_t height);

// True when the camera sends this channel's frames JPEG-compressed.
bool SendsCompressed(const ChannelConfig& channel);

}  // namespace talcore
