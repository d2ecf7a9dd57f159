// The device-information sets a provider hands out: the paths one search found, kept under a
// number until the caller destroys the set. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talcore::platform {

class DeviceInfoSets {
 public:
  DeviceInfoSet Add(std::vector<std::string> paths);
  // 0 with entry `index` of the set in *path (when path is not null), or the error the seam
  // reports: kErrorInvalidHandle for an unknown set, kErrorNoMoreItems past its end.
  uint32_t Path(DeviceInfoSet set, uint32_t index, std::string* path) const;
  void Remove(DeviceInfoSet set);

 private:
  mutable std::mutex mutex_;
  intptr_t nextId_ = 1;
  std::map<DeviceInfoSet, std::vector<std::string>> sets_;
};

}  // namespace talcore::platform
