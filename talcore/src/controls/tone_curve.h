// The two 256-byte tables the host computes for the camera: the tone curve (from Gamma and
// Backlight) and the JPEG quantisation tables of compressed transfer (from the quality).
#pragma once

#include <cstdint>

#include "device/device_state.h"

namespace talcore {

extern const int32_t kStoredToneCurves[4][256];

// Builds the tone curve for gamma g and backlight b (both 0..255).
void BuildToneCurve(uint16_t gamma, uint16_t backlight, uint8_t curve[256]);
// Builds the luminance and chrominance tables for quality q (0..100), low byte first.
void BuildQuantTables(uint16_t quality, uint8_t tables[256]);

// Store the values in the selected channel, build the table and send it. 0, or 1 when the
// block write fails.
int SendToneCurve(DeviceState& state, uint16_t gamma, uint16_t backlight);
int SendQuantTables(DeviceState& state, uint16_t quality);

}  // namespace talcore
