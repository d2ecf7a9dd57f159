// Where the settings records live between runs: a flat set of named text values. The viewer
// uses an INI file of the current user; tests put their own store in its place.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talmira {

using StoredValues = std::map<std::string, std::string>;

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Every stored value, or nothing when there is no readable set (none yet, unreadable,
  // malformed).
  virtual std::optional<StoredValues> Load() = 0;
  // Replaces the stored set with these values, written in the given order; false when the
  // set could not be written (the previous one then stays as it was).
  virtual bool Save(const std::vector<std::pair<std::string, std::string>>& values) = 0;
  // Keeps a stored set that could not be used (unreadable, damaged, another version's) beside
  // the place the next save writes to, so that nothing a person wrote is lost silently. Where
  // the copy is, or nothing when there is no such set or it could not be copied.
  virtual std::optional<std::string> SetAside() = 0;
};

}  // namespace talmira
