// Dual iris extraction: both pupils of a still strip, a fixed-size iris picture cut around
// each into the caller's buffers, and for the widest strips a distance score and grey-level
// statistics per cut picture.
#pragma once

#include <cstdint>

#include "device/device_state.h"
#include "talcore.h"

namespace talcore {

// The body of OcGetDualIrisImages. 0 when at least one eye was found and cut; 1 when the
// request is null, the strip size is not one of 640 x 180, 1280 x 360 or 2560 x 720 and
// taller, or no eye was found.
//
// The cut size must be usable as it stands: IrisWidth and IrisHeight positive, IrisWidth a
// multiple of 4, neither larger than the strip, and Image present. Otherwise the request is
// refused with 1 like an unsupported strip (both NotFound 1, quality fields zeroed) before any
// byte of a buffer is written.
int32_t GetDualIrisImages(DeviceState& state, DualIrisRequest* request);

// Copies the IrisWidth x IrisHeight picture centred on the eye's pupil (moved inside the
// strip where it would cross an edge) into buffer and re-bases the eye's positions on it.
void CutIris(const DualIrisRequest& request, EyeResult& eye, uint8_t* buffer);

// Distance score from the camera's distance reading (for every eye), then, for a found eye,
// saturation, dynamic range, mean level and usable range of its cut picture in buffer.
void RateIris(DeviceState& state, const DualIrisRequest& request, EyeResult& eye,
              const uint8_t* buffer);

}  // namespace talcore
