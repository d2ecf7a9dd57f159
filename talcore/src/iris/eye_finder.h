// The eye finder: one pupil per half of an 8-bit iris strip, found as the darkest compact
// region that holds the LEDs' saturated reflection. The subject's right eye is searched in
// the picture's left half, the left eye in the right half.
#pragma once

#include <cstdint>

#include "device/device_state.h"
#include "iris/eye_finder_state.h"
#include "talcore.h"

namespace talcore {

enum class StripHalf { Left, Right };

// Both halves of a preview strip: RightEye from the left half, LeftEye from the right half.
// 1 when neither eye was found, else 0.
int FindEyes(DeviceState& state, DualIrisRequest& request);

// Takes the picture, its size and the cut size from the request; recomputes the geometry
// when the picture size changed since the last call.
void EyeFinderSetup(EyeFinderState& finder, const DualIrisRequest& request);

// Sets the search origin to the given half: Margin pixels in from every edge of that half.
void SelectHalf(EyeFinderState& finder, StripHalf half);

// Searches the half at the current origin. Clears eye.NotFound only when a pupil is located;
// the caller sets it beforehand.
void FindEyeInHalf(EyeFinderState& finder, EyeResult& eye);

// The stages of one half, in this order: every block's position and saturated pixels (the
// one pass over the pixels); every window's position and the saturated pixels in it and in its
// ring; then, in scan order, the full statistics and tests of the windows whose reflection
// fits, until 16 candidates are found, and their order.
void MeasureBlocks(EyeFinderState& finder);
void BuildWindows(EyeFinderState& finder);
void SelectCandidates(EyeFinderState& finder);

// Edge search around candidate `candidate`; 0 when a pupil was located and written to eye.
int LocatePupil(EyeFinderState& finder, int candidate, EyeResult& eye);

}  // namespace talcore
