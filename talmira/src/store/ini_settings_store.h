// The settings store of the current user: an INI file under the user's configuration folder
// ($XDG_CONFIG_HOME/Halvern/Talmira.ini, ~/.config/... by default).
#pragma once

#include <QString>

#include "settings_store.h"

namespace talmira {

// The viewer writes about 3 KB; a settings file larger than this is not read.
inline constexpr qint64 kMaxSettingsFileBytes = 64 * 1024;

class IniSettingsStore : public SettingsStore {
 public:
  IniSettingsStore();                           // the current user's file
  explicit IniSettingsStore(QString filePath);  // a file of the caller's
  // Nothing for a file larger than kMaxSettingsFileBytes.
  std::optional<StoredValues> Load() override;
  bool Save(const std::vector<std::pair<std::string, std::string>>& values) override;
  // The file as "Talmira.ini.bad" beside it, replacing an older copy.
  std::optional<std::string> SetAside() override;
  const QString& FilePath() const { return filePath_; }

 private:
  QString filePath_;
};

}  // namespace talmira
