// QSettings in INI format. QSettings writes through a temporary file that replaces the old
// one only when complete (atomic sync is its default), so a failed save leaves the previous
// file whole; its status tells us whether the save happened.
#include "ini_settings_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace talmira {

IniSettingsStore::IniSettingsStore()
    : filePath_(
          QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvern", "Talmira").fileName()) {}

IniSettingsStore::IniSettingsStore(QString filePath) : filePath_(std::move(filePath)) {}

std::optional<StoredValues> IniSettingsStore::Load() {
  const QFileInfo info(filePath_);
  // QSettings reads the whole file and splits every unquoted comma into a list item: a file
  // far larger than the viewer ever writes is no file of ours and is not parsed at all.
  if (!info.isFile() || info.size() > kMaxSettingsFileBytes) return std::nullopt;
  QSettings file(filePath_, QSettings::IniFormat);
  if (file.status() != QSettings::NoError) return std::nullopt;
  StoredValues values;
  for (const QString& key : file.allKeys()) {
    const QVariant value = file.value(key);
    // A list (an unquoted comma in the file) or another type QSettings decodes is no value of
    // ours: it is kept as an empty text, which no field takes.
    values.emplace(key.toStdString(), value.typeId() == QMetaType::QString
                                          ? value.toString().toStdString()
                                          : std::string());
  }
  return values;
}

bool IniSettingsStore::Save(const std::vector<std::pair<std::string, std::string>>& values) {
  QSettings file(filePath_, QSettings::IniFormat);
  file.setAtomicSyncRequired(true);
  file.clear();
  for (const auto& [name, value] : values)
    file.setValue(QString::fromStdString(name), QString::fromStdString(value));
  file.sync();
  return file.status() == QSettings::NoError;
}

std::optional<std::string> IniSettingsStore::SetAside() {
  if (!QFileInfo(filePath_).isFile()) return std::nullopt;
  const QString copy = filePath_ + ".bad";
  QFile::remove(copy);
  if (!QFile::copy(filePath_, copy)) return std::nullopt;
  return copy.toStdString();
}

}  // namespace talmira
