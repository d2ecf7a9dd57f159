// The settings records: defaults, what a stored set gives, what cannot be read, what a save
// writes, and the INI file of the current user.
#include "stored_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app_strings.h"
#include "ini_settings_store.h"
#include "recording_view.h"
#include "vcam_process.h"
#include "viewer_session.h"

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
  settings.VideoSource = 1;
  settings.Iris.Agc = 3;
  EXPECT_FALSE(LoadSettings(store, settings).used);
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
  ViewerSettings settings;
  EXPECT_FALSE(LoadSettings(store, settings).used);
  EXPECT_EQ(settings.VideoSource, 0);
  EXPECT_EQ(settings.Iris.Agc, 1);
}

TEST(ViewerSettingsTest, StoredValuesAreReadAndMissingOnesDefault) {
  MemoryStore store;
  store.values = SavedDefaults();
  (*store.values)["VideoSource"] = "1";
  (*store.values)["Face_Gamma"] = "12";
  (*store.values)["Face_Brightness"] = "200";
  (*store.values)["Iris_Shutter"] = "700";
  store.values->erase("Face_Gamma");
  (*store.values)["Face_CaptureSequenced"] = "1";  // the face camera stores no such value
  ViewerSettings settings;
  const SettingsLoad load = LoadSettings(store, settings);
  EXPECT_TRUE(load.used);
  EXPECT_EQ(load.unusable, std::vector<std::string>{});
  EXPECT_EQ(settings.VideoSource, 1);
  EXPECT_EQ(settings.Face.Gamma, 75);
  EXPECT_EQ(settings.Face.Brightness, 200);
  EXPECT_EQ(settings.Iris.Shutter, 700);
  EXPECT_EQ(settings.Face.CaptureSequenced, 0);
}

// A stored value that is not a whole number, or outside what its field takes, gets its
// default and is named; the mode fields take any 32-bit number (the camera judges a mode).
TEST(ViewerSettingsTest, ValueThatCannotBeUsedGetsItsDefaultAndIsNamed) {
  struct Case {
    const char* name;
    const char* text;
    int32_t expected;  // the field's value after loading
    bool usable;
  } cases[] = {
      {"Iris_PreviewRes", "261", 261, true},
      {"Iris_PreviewRes", "-2147483648", INT32_MIN, true},
      {"Iris_PreviewRes", "2147483647", INT32_MAX, true},
      {"Iris_PreviewRes", "2147483648", 261, false},
      {"Iris_PreviewRes", "-2147483649", 261, false},
      {"Iris_PreviewRes", "", 261, false},
      {"Iris_PreviewRes", "12x", 261, false},
      {"Iris_PreviewRes", "0x10", 261, false},
      {"Iris_PreviewRes", "abc", 261, false},
      {"Iris_PreviewRes", "+5", 261, false},
      {"Iris_PreviewRes", "1.5", 261, false},
      {"Face_Brightness", "255", 255, true},
      {"Face_Brightness", "2147483647", 125, false},
      {"Face_Brightness", "-2147483648", 125, false},
      {"Face_Brightness", "256", 125, false},
      {"Iris_Agc", "3", 3, true},
      {"Iris_Agc", "4", 1, false},
      {"Iris_IrIllumination", "31", 31, true},
      {"Iris_IrIllumination", "-1", 16, false},
      {"Face_RgbLed", "9", 8, false},
      {"Iris_VivoraDetection", "2", 0, false},
      {"Face_AutoAcquireHoldTime", "3001", 0, false},
      {"Face_Shutter", "65535", 65535, true},
      {"Face_Shutter", "65536", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=\"" + c.text + "\"");
    MemoryStore store;
    store.values = SavedDefaults();
    (*store.values)[c.name] = c.text;
    ViewerSettings settings;
    const SettingsLoad load = LoadSettings(store, settings);
    EXPECT_TRUE(load.used);
    CameraSettings& record = c.name[0] == 'I' ? settings.Iris : settings.Face;
    const std::string field = std::string(c.name).substr(5);
    const StoredField* stored = nullptr;
    for (const StoredField& f : kStoredFields)
      if (field == f.name) stored = &f;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(record.*stored->field, c.expected);
    EXPECT_EQ(load.unusable,
              c.usable ? std::vector<std::string>{} : std::vector<std::string>{c.name});
  }
  for (const char* name : {"VideoSource", "SaveIsoRecords"}) {
    MemoryStore store;
    store.values = SavedDefaults();
    (*store.values)[name] = "7";
    ViewerSettings settings;
    EXPECT_EQ(LoadSettings(store, settings).unusable, std::vector<std::string>{name});
    EXPECT_EQ(settings.VideoSource, 0);
    EXPECT_FALSE(settings.SaveIsoRecords);
  }
}

// Every default is a value its own field takes, so that defaults never make a file unusable.
TEST(ViewerSettingsTest, EveryDefaultIsInItsFieldsRange) {
  for (const CameraSettings& defaults : {kIrisDefaults, kFaceDefaults})
    for (const StoredField& f : kStoredFields) {
      EXPECT_GE(defaults.*f.field, f.lowest) << f.name;
      EXPECT_LE(defaults.*f.field, f.highest) << f.name;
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
  // The file as the viewer saves these settings.
  QByteArray Saved(const ViewerSettings& settings) {
    IniSettingsStore store(Path());
    EXPECT_TRUE(SaveSettings(store, settings));
    QFile file(Path());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }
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
  ASSERT_TRUE(LoadSettings(store, loaded).used);
  EXPECT_EQ(loaded.VideoSource, 1);
  EXPECT_EQ(loaded.Iris.IrIllumination, 27);
  EXPECT_EQ(loaded.Face.Shutter, 123);
  EXPECT_EQ(loaded.Iris.MaxWidth, 0);
  QFile file(Path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("AppVersion=Version: 1.0.0.17"));
}

TEST_F(IniStoreTest, DamagedFilesGiveDefaults) {
  IniSettingsStore store(Path());
  ViewerSettings good;
  good.Iris.Agc = 3;
  const QByteArray whole = Saved(good);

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

// A file the viewer cannot use is replaced by defaults at the next save; the file itself is kept
// beside as "Talmira.ini.bad" (replacing an older copy), and standard error says so once.
TEST_F(IniStoreTest, AFileThatCannotBeUsedIsKeptBeside) {
  const QByteArray damaged("\x00\xff\x13garbage[[[\nIris_Agc=3\n", 25);
  Write(damaged);
  {
    QFile older(Path() + ".bad");
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older");
  }
  testsupport::DeviceDir noCameras;
  testing::RecordingCamera camera;
  testing::RecordingView view;
  IniSettingsStore store(Path());
  ViewerSession session(camera, store, view);
  ::testing::internal::CaptureStderr();
  session.Start();
  session.TimerStep();
  EXPECT_TRUE(session.Shutdown());
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "talmira: the stored settings could not be used; kept as " + Path().toStdString() + ".bad\n");
  QFile kept(Path() + ".bad");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), damaged);
  ViewerSettings saved;
  EXPECT_TRUE(LoadSettings(store, saved).used);

  // A good file, and no file at all, leave nothing beside and say nothing.
  ASSERT_TRUE(QFile::remove(Path() + ".bad"));
  for (bool present : {true, false}) {
    if (!present) {
      ASSERT_TRUE(QFile::remove(Path()));
    }
    ViewerSession again(camera, store, view);
    ::testing::internal::CaptureStderr();
    again.Start();
    again.Shutdown();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(QFile::exists(Path() + ".bad"));
  }
}

// A file of this version with values the viewer cannot use (not numbers, an unquoted comma,
// outside the field's range): the rest of the file is used, those values take their defaults,
// which is what the next save writes, and the file as it was is kept beside, said once.
TEST_F(IniStoreTest, UnusableValuesTakeTheirDefaultsAndTheFileIsKeptBeside) {
  IniSettingsStore store(Path());
  ViewerSettings good;
  good.Face.Contrast = 99;
  QByteArray text = Saved(good);
  text.replace("Face_Brightness=125", "Face_Brightness=2147483647");
  text.replace("Iris_Gamma=0", "Iris_Gamma=zero");
  text.replace("Face_Agc=1", "Face_Agc=1,2");
  Write(text);

  testsupport::DeviceDir noCameras;
  testing::RecordingCamera camera;
  testing::RecordingView view;
  ViewerSession session(camera, store, view);
  ::testing::internal::CaptureStderr();
  session.Start();
  EXPECT_EQ(session.Settings().Face.Contrast, 99);
  EXPECT_EQ(session.Settings().Face.Brightness, 125);
  EXPECT_TRUE(session.Shutdown());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "talmira: stored values that are not whole numbers in their range take their "
            "defaults: Iris_Gamma and 2 more; the file is kept as " +
                Path().toStdString() + ".bad\n");
  QFile kept(Path() + ".bad");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), text);
  ViewerSettings saved;
  const SettingsLoad again = LoadSettings(store, saved);
  EXPECT_EQ(again.unusable, std::vector<std::string>{});
  EXPECT_EQ(saved.Face.Brightness, 125);
  EXPECT_EQ(saved.Face.Agc, 1);
  EXPECT_EQ(saved.Iris.Gamma, 0);
  EXPECT_EQ(saved.Face.Contrast, 99);
}

// The store reads no more than a settings file can be: a line of commas far longer than the
// viewer writes is not parsed (QSettings would make a list item of every comma) and counts as
// a damaged file; one within the bound is read, and the value is unusable.
TEST_F(IniStoreTest, AFileLargerThanTheViewerWritesIsNotRead) {
  IniSettingsStore store(Path());
  const QByteArray saved = Saved(ViewerSettings{});
  auto withCommas = [&saved](qsizetype commas) {
    QByteArray text = saved;
    return text.replace("Iris_Agc=1", "Iris_Agc=" + QByteArray(commas, ','));
  };
  Write(withCommas(kMaxSettingsFileBytes - saved.size() + 1));
  ASSERT_EQ(QFileInfo(Path()).size(), kMaxSettingsFileBytes);
  ViewerSettings settings;
  const SettingsLoad within = LoadSettings(store, settings);
  EXPECT_TRUE(within.used);
  EXPECT_EQ(within.unusable, std::vector<std::string>{"Iris_Agc"});

  Write(withCommas(10 * 1024 * 1024));
  const SettingsLoad tooLarge = LoadSettings(store, settings);
  EXPECT_FALSE(tooLarge.used);
  EXPECT_TRUE(store.SetAside());
  EXPECT_EQ(QFileInfo(Path() + ".bad").size(), QFileInfo(Path()).size());
}

TEST_F(IniStoreTest, AFolderInPlaceOfTheFileGivesDefaultsAndFailsToSave) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("Talmira.ini"));
  IniSettingsStore store(Path());
  ViewerSettings settings;
  settings.Iris.Agc = 3;
  EXPECT_FALSE(LoadSettings(store, settings).used);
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
