// The process's one claim on the camera.
#include "camera_claim.h"

#include <mutex>

namespace talcoregst {

namespace {

std::mutex claimLock;
bool claimed = false;

}  // namespace

bool ClaimCamera() {
  const std::lock_guard<std::mutex> lock(claimLock);
  if (claimed) return false;
  claimed = true;
  return true;
}

void ReleaseCamera() {
  const std::lock_guard<std::mutex> lock(claimLock);
  claimed = false;
}

}  // namespace talcoregst
