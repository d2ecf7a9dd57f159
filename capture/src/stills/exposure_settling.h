// The exposure of a still taken on its own: the camera's preview runs first until the exposure
// control has settled, as it has behind any still that follows a live preview. A camera that
// just came up otherwise gives a washed-out iris strip.
#pragma once

#include <chrono>
#include <cstdint>

#include "settings/viewer_settings.h"
#include "setup/camera.h"

namespace capture {

// The longest the preview runs for the exposure to settle. From a camera that just came up the
// iris control needs a few tenths of a second; a scene it cannot bring into its band does not
// hold the still up for longer than this.
inline constexpr std::chrono::milliseconds kExposureSettleBound{1000};

// Frames in a row that the exposure must hold: more than the iris control's longest pause after
// a step (three frames), so that a pause is not taken for the end.
inline constexpr int kSteadyFrames = 5;

// Runs the active record's preview until what its exposure control moves has held still for
// kSteadyFrames frames, or kExposureSettleBound has passed. On the iris camera the library
// steers the shutter and the infrared level and stops moving them once the brightness of the
// eyes is in its band; on the face camera the camera runs its own exposure and white balance,
// read back as the shutter and the colour balances. The preview stream is left running for the
// still that follows. OC_SUCCESS, also when the preview mode is refused (the still is then
// taken as the exposure stands), or the status of a preview frame that did not come.
int32_t SettleExposure(Camera& camera, ViewerSettings& settings);

}  // namespace capture
