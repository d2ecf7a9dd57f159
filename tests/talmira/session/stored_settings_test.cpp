// The settings records: defaults, what a stored set gives, what cannot be read, what a save
// writes, and the INI file of the current user.
#include "stored_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <string>

#include "app_strings.h"
#include "ini_settings_store.h"
#include "recording_view.h"

namespace talmira {
using capture::CameraSettings;
using capture::kFaceDefaults;
using capture::kIrisDefaults;
using capture::ViewerSettings;

namespace {

using testing::MemoryStore;

// Exercises LoadSettings and SaveSettings against two stores: one in memory, whose text values a
// test can edit directly, and an INI file in a temporary folder. Most loading tests start from a
// complete saved set, alter a few entries and check which fields take the stored value and which
// fall back to the default. Camera records are compared as raw bytes, so a difference in any field
// counts.
bool SameRecord(const CameraSettings& a, const CameraSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

StoredValues SavedDefaults() {
  // Going through SaveSettings gives a set with the current version text, which LoadSettings
  // requires before it reads the rest.
  MemoryStore store;
  SaveSettings(store, ViewerSettings{});
  return *store.values;
}

TEST(ViewerSettingsTest, FirstRunGivesEveryDefault) {
  MemoryStore store;
  ViewerSettings settings;
  // Values other than the defaults, so the checks below prove that a load without a stored set
  // overwrites the caller's record.
  settings.VideoSource = 1;
  settings.Iris.Agc = 3;
  EXPECT_FALSE(LoadSettings(store, settings));
  EXPECT_EQ(settings.VideoSource, 0);
  EXPECT_TRUE(SameRecord(settings.Iris, kIrisDefaults));
  EXPECT_TRUE(SameRecord(settings.Face, kFaceDefaults));
  EXPECT_EQ(kIrisDefaults.PreviewRes, 261);
  EXPECT_EQ(kFaceDefaults.Gamma, 75);
  EXPECT_EQ(kIrisDefaults.ShutterFrequency, 91);
}

TEST(ViewerSettingsTest, AnotherVersionsSetIsIgnoredWhole) {
  MemoryStore store;
  store.values = SavedDefaults();
  (*store.values)["AppVersion"] = "Version: 1.0.0.18";
  (*store.values)["VideoSource"] = "1";
  (*store.values)["Iris_Agc"] = "3";
  // The edited entries are readable in themselves; only the version text differs, and it alone
  // must keep them from being used.
  ViewerSettings settings;
  EXPECT_FALSE(LoadSettings(store, settings));
  EXPECT_EQ(settings.VideoSource, 0);
  EXPECT_EQ(settings.Iris.Agc, 1);
}

TEST(ViewerSettingsTest, StoredValuesAreReadAndMissingOnesDefault) {
  MemoryStore store;
  store.values = SavedDefaults();
  (*store.values)["VideoSource"] = "1";
  (*store.values)["Face_Gamma"] = "12";
  (*store.values)["Face_Brightness"] = "200";
  (*store.values)["Iris_Shutter"] = "-7";
  // Removes the entry just set to "12", so Gamma must come out as its default 75.
  store.values->erase("Face_Gamma");
  (*store.values)["Face_CaptureSequenced"] = "1";  // the face camera stores no such value
  ViewerSettings settings;
  EXPECT_TRUE(LoadSettings(store, settings));
  EXPECT_EQ(settings.VideoSource, 1);
  EXPECT_EQ(settings.Face.Gamma, 75);
  EXPECT_EQ(settings.Face.Brightness, 200);
  // A negative number is taken as stored: loading applies no lower limit of zero here.
  EXPECT_EQ(settings.Iris.Shutter, -7);
  EXPECT_EQ(settings.Face.CaptureSequenced, 0);
}

// The whole text must be a plain decimal number that fits 32 bits. 2147483647 is kept, while
// 2147483648, one more, gives the default 261; so do a plus sign, a fraction, a hex prefix and
// trailing letters.
TEST(ViewerSettingsTest, ValueThatCannotBeReadGetsItsDefault) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"261", 261},        {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
      {"2147483648", 261}, {"-2147483649", 261},       {"", 261},
      {"12x", 261},        {"0x10", 261},              {"abc", 261},
      {"+5", 261},         {"1.5", 261},
  };
  for (const Case& c : cases) {
    MemoryStore store;
    store.values = SavedDefaults();
    (*store.values)["Iris_PreviewRes"] = c.text;
    ViewerSettings settings;
    LoadSettings(store, settings);
    EXPECT_EQ(settings.Iris.PreviewRes, c.expected) << "stored text \"" << c.text << "\"";
  }
}

// Every field but the four device values (sensor limits and shutter rate) is stored: 49 for the
// iris camera, 46 for the face camera, which stores no viewer-only capture options.
TEST(ViewerSettingsTest, SaveWritesEveryStoredValueInTheFixedOrder) {
  MemoryStore store;
  ViewerSettings settings;
  settings.VideoSource = 1;
  settings.Face.VivoraDetection = 1;  // not stored for the face camera
  ASSERT_TRUE(SaveSettings(store, settings));
  const auto& saved = store.saves.at(0);
  // Version and source, 49 iris values, 46 face values and the record switch: 2 + 49 + 46 + 1 =
  // 98. Iris therefore fills 2 to 50 and Face 51 to 96. The assertion comes first because the
  // fixed indexes below rely on this size.
  ASSERT_EQ(saved.size(), 98u);
  EXPECT_EQ(saved[0], std::make_pair(std::string("AppVersion"), std::string(kVersionText)));
  EXPECT_EQ(saved[1], std::make_pair(std::string("VideoSource"), std::string("1")));
  EXPECT_EQ(saved[2].first, "Iris_StillFormat");
  EXPECT_EQ(saved[50].first, "Iris_VivoraDetection");
  EXPECT_EQ(saved[51].first, "Face_StillFormat");
  EXPECT_EQ(saved[96].first, "Face_WhiteIllumination");
  EXPECT_EQ(saved[97], std::make_pair(std::string("SaveIsoRecords"), std::string("0")));
  int face = 0;
  // rfind with position 0 can match only at the start, so this adds 1 for each name that begins
  // with "Face_".
  for (const auto& [name, value] : saved) face += name.rfind("Face_", 0) == 0;
  EXPECT_EQ(face, 46);
}

class IniStoreTest : public ::testing::Test {
 protected:
  QString Path() const { return dir_.filePath("Talmira.ini"); }
  // Opening with WriteOnly replaces the old contents, and the file is closed on return, so a
  // following load sees exactly these bytes.
  void Write(const QByteArray& bytes) {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QTemporaryDir dir_;
};

TEST_F(IniStoreTest, SavedSettingsComeBack) {
  IniSettingsStore store(Path());
  ViewerSettings saved;
  saved.VideoSource = 1;
  saved.Iris.IrIllumination = 27;
  saved.Face.Shutter = 123;
  saved.Iris.MaxWidth = 2560;  // not stored
  ASSERT_TRUE(SaveSettings(store, saved));
  ViewerSettings loaded;
  ASSERT_TRUE(LoadSettings(store, loaded));
  EXPECT_EQ(loaded.VideoSource, 1);
  EXPECT_EQ(loaded.Iris.IrIllumination, 27);
  EXPECT_EQ(loaded.Face.Shutter, 123);
  // The 2560 set before saving must not return; a fresh record has 0 here.
  EXPECT_EQ(loaded.Iris.MaxWidth, 0);
  QFile file(Path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("AppVersion=Version: 1.0.0.17"));
}

TEST_F(IniStoreTest, DamagedFilesGiveDefaults) {
  IniSettingsStore store(Path());
  ViewerSettings good;
  // Not checked below, since the truncated file may or may not still hold it. VideoSource and
  // Gamma were saved at their defaults, so their checks hold whether or not those entries survive.
  good.Iris.Agc = 3;
  ASSERT_TRUE(SaveSettings(store, good));
  QFile file(Path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  file.close();

  // The first array is given an explicit length because its text begins with a zero byte, which
  // would otherwise end it at once.
  const QByteArray damaged[] = {
      QByteArray("\x00\xff\x13garbage[[[=\n==\n", 16),
      whole.left(whole.size() / 3),  // truncated: what survived is read, the rest defaults
      QByteArray(),
  };
  for (const QByteArray& bytes : damaged) {
    Write(bytes);
    ViewerSettings settings;
    LoadSettings(store, settings);
    EXPECT_EQ(settings.VideoSource, 0);
    EXPECT_EQ(settings.Face.Gamma, 75);
  }
}

TEST_F(IniStoreTest, AFolderInPlaceOfTheFileGivesDefaultsAndFailsToSave) {
  // A directory under the file's own name can be neither read nor written as a file, which makes
  // both load and save fail without changing permissions.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("Talmira.ini"));
  IniSettingsStore store(Path());
  ViewerSettings settings;
  settings.Iris.Agc = 3;
  EXPECT_FALSE(LoadSettings(store, settings));
  // The load reports failure, yet it still resets the record: the 3 set above becomes the default
  // 1.
  EXPECT_EQ(settings.Iris.Agc, 1);
  EXPECT_FALSE(SaveSettings(store, settings));
}

TEST_F(IniStoreTest, UserFileLivesUnderTheConfigurationFolder) {
  // The user's configuration folder as Qt knows it ($XDG_CONFIG_HOME, which the program test
  // sets for a real viewer), moved here without writing this process's environment.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
  // Built without a path, so it works out its own; setPath has to come first, as it does not
  // affect QSettings objects that already exist.
  IniSettingsStore store;
  EXPECT_EQ(store.FilePath(), dir_.filePath("Halvern/Talmira.ini"));
  ASSERT_TRUE(SaveSettings(store, ViewerSettings{}));
  EXPECT_TRUE(QFile::exists(dir_.filePath("Halvern/Talmira.ini")));
}

}  // namespace
}  // namespace talmira
