// The settings store of the current user: an INI file under the user's configuration folder
// ($XDG_CONFIG_HOME/Halvern/Talmira.ini, ~/.config/... by default).
#pragma once

#include <QString>

#include "settings_store.h"

namespace talmira {

class IniSettingsStore : public SettingsStore {
 public:
  IniSettingsStore();                           // the current user's file
  explicit IniSettingsStore(QString filePath);  // a file of the caller's
  std::optional<StoredValues> Load() override;
  bool Save(const std::vector<std::pair<std::string, std::string>>& values) override;
  // The file as "Talmira.ini.bad" beside it, replacing an older copy.
  std::optional<std::string> SetAside() override;
  const QString& FilePath() const { return filePath_; }

 private:
  QString filePath_;
};

}  // namespace talmira
