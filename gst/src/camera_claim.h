// The library holds one camera per process: which of this plugin's objects has it open.
#pragma once

namespace talcoregst {

// True when the camera was free, and is now the caller's until ReleaseCamera.
bool ClaimCamera();
void ReleaseCamera();

}  // namespace talcoregst
