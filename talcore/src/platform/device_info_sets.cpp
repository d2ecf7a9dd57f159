// Device-information set bookkeeping shared by the providers.
#include "platform/device_info_sets.h"

namespace talcore::platform {

DeviceInfoSet DeviceInfoSets::Add(std::vector<std::string> paths) {
  std::lock_guard lock(mutex_);
  // Numbers only count up, so a removed set's number finds nothing instead of a set added later.
  const DeviceInfoSet set = nextId_++;
  sets_[set] = std::move(paths);
  return set;
}

uint32_t DeviceInfoSets::Path(DeviceInfoSet set, uint32_t index, std::string* path) const {
  std::lock_guard lock(mutex_);
  const auto it = sets_.find(set);
  if (it == sets_.end()) return kErrorInvalidHandle;
  // This ends a caller's counting loop: with two paths, indexes 0 and 1 succeed and 2 stops it.
  if (index >= it->second.size()) return kErrorNoMoreItems;
  if (path != nullptr) *path = it->second[index];
  return 0;
}

void DeviceInfoSets::Remove(DeviceInfoSet set) {
  std::lock_guard lock(mutex_);
  // Erasing an unknown number does nothing.
  sets_.erase(set);
}

}  // namespace talcore::platform
