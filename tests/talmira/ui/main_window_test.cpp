// The main window as a person meets it, on the offscreen platform against real cameras: menu
// texts and ids, the video source radio items, the About dialog, the timer loop through its
// states (waiting, live, still shown), the space bar, the status bar, the window's fit, and a
// grab of the image window showing the strip upright.
#include "main_window.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "about_dialog.h"
#include "records/iris_record.h"
#include "recording_view.h"
#include "stored_settings.h"
#include "vcam_process.h"

using capture::kFaceCamera;
using capture::ViewerSettings;
using namespace talmira;

// Drives a MainWindow through key clicks and menu actions and reads the outcome back from its
// widgets, its session and the state the virtual camera process reports. Before each test a fresh
// settings store and device folder are set up; the test then starts a camera process when it needs
// one and opens a window on the wanted settings. Frames arrive asynchronously, so tests poll with
// Live() until the preview runs before they check or press anything. Widgets and actions are found
// by object name, which makes those names part of what is tested.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // A window on a fresh camera with the given settings stored.
  std::unique_ptr<MainWindow> Open(const ViewerSettings& settings) {
    // The settings go into the store before the window is built on it, so it starts with them.
    // This counts as one save, which closingSavesTheSettings relies on.
    SaveSettings(store_, settings);
    auto window = std::make_unique<MainWindow>(camera_, store_);
    window->show();
    return window;
  }
  // The name must be that of an existing label: callers use the result without a null check.
  QLabel* Status(MainWindow& window, const char* name) {
    return window.findChild<QLabel*>(name);
  }
  // Meant for polling: the camera can be open before a picture has arrived or the status bar has
  // its frame rate text, so all four signs must hold together.
  bool Live(MainWindow& window) {
    return window.Session().CameraOpen() && window.Session().LivePreview() &&
           Status(window, "StatusFrameRate")->text().startsWith(" Frame Rate: ") &&
           window.Session().ShownPicture() != nullptr;
  }

  testing::RecordingCamera camera_;
  testing::MemoryStore store_;
  // Declared before vcam_, which is started on this folder, so that even plain member destruction
  // ends the process before the folder goes.
  std::unique_ptr<testsupport::DeviceDir> dir_;
  std::unique_ptr<testsupport::VcamProcess> vcam_;
  // One folder serves the whole run, so files a test leaves here are still present for the tests
  // after it.
  QTemporaryDir stills_;

 private slots:
  // Qt Test calls this before each test. Changing the working directory sends files written under
  // relative names into the temporary folder.
  void init() {
    std::filesystem::current_path(stills_.path().toStdString());
    store_ = testing::MemoryStore{};
    dir_ = std::make_unique<testsupport::DeviceDir>();
  }
  // Runs after each test, failed ones included. The camera process ends first because it works
  // inside the device folder.
  void cleanup() {
    vcam_.reset();
    dir_.reset();
  }

  void menuCarriesTheCommandsAndTheirIds() {
    auto window = Open(ViewerSettings{});
    struct Item {
      const char* id;
      const char* text;
      bool enabled;
    } items[] = {
        {"32812", "Save ISO Records", true},
        {"105", "E&xit", true},
        {"32783", "Iris Camera", true},
        {"32784", "Face Camera", true},
        {"32807", "Format and Res...", true},
        {"32806", "Controls...", true},
        {"32811", "Load Defaults", true},
        {"104", "&About ...", true},
    };
    for (const Item& item : items) {
      auto* action = window->findChild<QAction*>(item.id);
      // Stops here with the id in the message when an action is missing, before the pointer is
      // used.
      QVERIFY2(action, item.id);
      QCOMPARE(action->text(), QString(item.text));
      QCOMPARE(action->isEnabled(), item.enabled);
    }
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions()) menus << menu->text();
    QCOMPARE(menus, QStringList({"&File", "Video Source", "Camera Settings", "&Help"}));
    auto* about = window->findChild<QAction*>("104");
    // Both keys are bound because on many keyboards the question mark is the shifted slash.
    QCOMPARE(about->shortcuts(), QList<QKeySequence>({QKeySequence(Qt::ALT | Qt::Key_Question),
                                                      QKeySequence(Qt::ALT | Qt::Key_Slash)}));

    auto* iris = window->findChild<QAction*>("32783");
    auto* face = window->findChild<QAction*>("32784");
    QVERIFY(iris->isChecked() && !face->isChecked());
    // Triggering one source must also uncheck the other, as in a radio group, and reach the
    // session at once, even with no camera connected.
    face->trigger();
    QVERIFY(!iris->isChecked() && face->isChecked());
    QCOMPARE(window->Session().Settings().VideoSource, kFaceCamera);
    QCOMPARE(window->windowTitle(), QString("Talmira"));
  }

  void waitsForACameraThenShowsTheLiveStrip() {
    auto window = Open(ViewerSettings{});
    QTest::qWait(300);
    QVERIFY(!window->Session().CameraOpen());
    QCOMPARE(window->Image()->verticalScrollBar()->maximum(), 0);
    // With no picture shown, two points far apart have the same background colour.
    QImage waiting = window->Image()->viewport()->grab().toImage();
    QVERIFY(waiting.pixelColor(5, 5) == waiting.pixelColor(200, 100));  // only the text

    vcam_ = std::make_unique<testsupport::VcamProcess>(*dir_);
    QTRY_VERIFY_WITH_TIMEOUT(Live(*window), 10000);  // the next 3 s retry finds it
    QCOMPARE(window->windowTitle(), QString("Talmira - Iris"));
    QCOMPARE(window->FittedImageArea(), QSize(640, 180));
    QVERIFY(Status(*window, "StatusDistance")
                ->text()
                .startsWith(" Distance: Nominal = 300mm, Actual = "));
    // A rate of 0.0 is also what a still shows, so live preview must have measured something above
    // it.
    QVERIFY(!Status(*window, "StatusFrameRate")->text().startsWith(" Frame Rate: 0.0 fps"));

    vcam_->Ctl("unplug");
    vcam_.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!window->Session().CameraOpen(), 5000);
    QCOMPARE(window->Image()->horizontalScrollBar()->maximum(), 0);
    // A new process in the same folder plays the camera being plugged in again; the same window
    // has to find it without being reopened.
    vcam_ = std::make_unique<testsupport::VcamProcess>(*dir_);
    QTRY_VERIFY_WITH_TIMEOUT(Live(*window), 10000);
  }

  void spaceTakesAStillAndReturnsToLive() {
    vcam_ = std::make_unique<testsupport::VcamProcess>(*dir_);
    ViewerSettings settings;
    // With automatic acquisition off, the key press below is what brings the still.
    settings.Iris.AutoAcquire = 0;
    auto window = Open(settings);
    QTRY_VERIFY_WITH_TIMEOUT(Live(*window), 10000);

    QTest::keyClick(window.get(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(window->Session().Mode() == DisplayMode::kStill, 10000);
    QVERIFY(!window->Session().LivePreview());
    QCOMPARE(Status(*window, "StatusFrameRate")->text(), QString(" Frame Rate: 0.0 fps"));
    // The 2560 x 720 still does not fit the screen: the window is clipped to it and the
    // scroll bars reach the rest of the picture.
    const QRect available = window->screen()->availableGeometry();
    // QRect::right() is left + width - 1, so the added 1 allows a single pixel of slack: if the
    // screen's last column is 799, the frame may end at 800.
    QVERIFY(window->frameGeometry().right() <= available.right() + 1);
    QVERIFY(window->FittedImageArea().width() < 2560);
    QScrollBar* across = window->Image()->horizontalScrollBar();
    // A scroll bar's range is the picture less the visible part: a viewport 800 wide would give
    // 2560 - 800 = 1760.
    QCOMPARE(across->maximum(), 2560 - window->Image()->viewport()->width());
    QCOMPARE(window->Image()->verticalScrollBar()->maximum(),
             720 - window->Image()->viewport()->height());

    QTest::keyClick(window.get(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(Live(*window) && window->Session().Mode() == DisplayMode::kPreview,
                             10000);
    QCOMPARE(window->FittedImageArea(), QSize(640, 180));
  }

  void smallPictureGetsTheMinimumArea() {
    vcam_ = std::make_unique<testsupport::VcamProcess>(*dir_);
    ViewerSettings settings;
    settings.VideoSource = kFaceCamera;
    settings.Face.PreviewRes = 1;  // 160 x 120
    auto window = Open(settings);
    QTRY_VERIFY_WITH_TIMEOUT(Live(*window), 10000);
    // Only the width is raised to the minimum: 160 becomes 280, while the height of 120 stays.
    QCOMPARE(window->FittedImageArea(), QSize(280, 120));
    QCOMPARE(window->Image()->height(), 120);
    QVERIFY(window->Image()->width() >= 280);  // or the menu bar's width, when that is wider
    QCOMPARE(window->windowTitle(), QString("Talmira - Face"));
  }

  void imageWindowShowsTheStripUpright() {
    vcam_ = std::make_unique<testsupport::VcamProcess>(*dir_);
    vcam_->Ctl("subject move 0 6");  // eyes off the strip's middle row, so a flip would show
    ViewerSettings settings;
    settings.Iris.Overlay = 0;
    settings.Iris.AutoAcquire = 0;
    settings.Iris.PreviewFormat = 6;
    auto window = Open(settings);
    QTRY_VERIFY_WITH_TIMEOUT(Live(*window), 10000);
    QTest::qWait(300);
    const QImage grab = window->Image()->viewport()->grab().toImage().convertToFormat(
        QImage::Format_Grayscale8);
    const nlohmann::json truth = vcam_->State()["groundTruth"];
    for (const char* eye : {"rightEye", "leftEye"}) {
      const nlohmann::json& e = truth[eye];
      QVERIFY2(e["visible"].get<bool>(), eye);
      // The strip is shown unscaled from the viewport's corner, so the camera's coordinates serve
      // directly as pixels of the grab.
      const int x = static_cast<int>(e["x"].get<double>());
      const int y = static_cast<int>(e["y"].get<double>());
      // Rows run from 0 to 179, so a flip would move row 60 to row 119.
      const int mirrored = 179 - y;
      // The two rows must lie more than a pupil's diameter apart, or the mirrored point could
      // still touch the pupil and the check would prove nothing. With a radius of 10, rows 60 and
      // 119 pass, since 59 > 20.
      QVERIFY2(std::abs(mirrored - y) > 2 * e["pupilRadius"].get<double>(), eye);
      QVERIFY2(qGray(grab.pixel(x, y)) < 50, eye);           // the pupil, where it is
      QVERIFY2(qGray(grab.pixel(x, mirrored)) > 80, eye);    // not where a flip would put it
    }
  }

  void aboutShowsTheCameraIdentity() {
    vcam_ = std::make_unique<testsupport::VcamProcess>(*dir_);
    auto window = Open(ViewerSettings{});
    QTRY_VERIFY_WITH_TIMEOUT(Live(*window), 10000);
    // This dialog is never shown; its fields are filled from the identity on construction and can
    // be read straight away.
    AboutDialog about(window->Session().Identity(), window.get());
    auto text = [&](const char* id) { return about.findChild<QLineEdit*>(id)->text(); };
    QCOMPARE(text("1048"), QString("1209 - Halvern"));
    QCOMPARE(text("1049"), QString("0001 - Orvanta Virtual Camera"));
    QCOMPARE(text("1050"), QString("VC-1"));
    QCOMPARE(text("1001"), QString("1.02"));
    QCOMPARE(text("1002"), QString("1.05"));
    QVERIFY(about.findChild<QLineEdit*>("1003")->isReadOnly());
    QCOMPARE(about.findChild<QLabel*>("1062")->text(),
             QString("Talmira - Orvanta Demo Application"));
    QCOMPARE(about.findChild<QLabel*>("1083")->text(), QString("Version: 1.0.0.17"));
    QCOMPARE(about.windowTitle(), QString("About"));

    // Alt+? opens it from the main window; OK closes it.
    QTimer::singleShot(200, [] {
      // The key click below returns only once the dialog has closed, so this must be scheduled
      // beforehand and runs inside the dialog's own event loop.
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog && dialog->objectName() == "103");
      QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    QTest::keyClick(window.get(), Qt::Key_Question, Qt::AltModifier);
    QVERIFY(!QApplication::activeModalWidget());
  }

  void saveIsoRecordsWritesARecordWithEachDualCapture() {
    vcam_ = std::make_unique<testsupport::VcamProcess>(*dir_);
    ViewerSettings settings;
    settings.Iris.AutoAcquire = 0;
    settings.SaveIsoRecords = true;
    auto window = Open(settings);
    auto* records = window->findChild<QAction*>("32812");
    QVERIFY(records->isCheckable() && records->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(Live(*window), 10000);
    QTest::keyClick(window.get(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(window->Session().Mode() == DisplayMode::kStill, 10000);

    // The record under the stem of the eyes' pictures, both eyes in it.
    std::vector<std::string> names;
    // The working directory is the temporary folder set in init(), where the capture leaves its
    // files.
    for (const auto& entry : std::filesystem::directory_iterator("."))
      names.push_back(entry.path().filename().string());
    auto record = std::find_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.ends_with(".iir"); });
    QVERIFY2(record != names.end(), "no record");
    // Drops the four characters of ".iir"; the pictures of both eyes must carry the same stem.
    const std::string stem = record->substr(0, record->size() - 4);
    QVERIFY(std::count(names.begin(), names.end(), stem + "_Right.bmp") == 1);
    QVERIFY(std::count(names.begin(), names.end(), stem + "_Left.bmp") == 1);
    std::ifstream in(*record, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    capture::IrisRecord parsed;
    const std::string reason = capture::ParseIrisRecord(bytes, parsed);
    // The parser returns an empty reason on success, otherwise the text reported here.
    QVERIFY2(reason.empty(), reason.c_str());
    QCOMPARE(parsed.representations.size(), size_t{2});

    // Off again, and stored so when the window closes.
    records->trigger();
    QVERIFY(!window->Session().Settings().SaveIsoRecords);
    // The session changed at once when the action was triggered; the stored value is checked only
    // after closing, which writes it.
    window->close();
    QVERIFY(store_.values->at("SaveIsoRecords") == "0");
  }

  void closingSavesTheSettings() {
    vcam_ = std::make_unique<testsupport::VcamProcess>(*dir_);
    auto window = Open(ViewerSettings{});
    QTRY_VERIFY_WITH_TIMEOUT(Live(*window), 10000);
    window->findChild<QAction*>("105")->trigger();
    // Exit hides the window, but the object lives until the test ends. The camera being free below
    // therefore comes from closing, not from the destructor.
    QVERIFY(!window->isVisible());
    // The store was replaced in init(), so the count starts at zero and also shows that nothing
    // was saved while streaming.
    QCOMPARE(store_.saves.size(), size_t{2});  // the one Open made, and the window's
    QCOMPARE(vcam_->State()["hostHeld"].get<bool>(), false);
  }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc output is
// included afterwards because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
