// The Format & Resolution dialog as a person uses it, on the offscreen platform, editing the
// live session of a main window that streams from a real camera: the lists each camera
// offers, resolutions and zooms with their sizes and offsets, the enable rules, the up-down
// steps, typing, Apply, OK, Cancel and the close box, hostile values, and a record no table
// knows.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <memory>

#include "app_strings.h"
#include "format_dialog.h"
#include "live_window.h"

using capture::CameraSettings;
using capture::kFaceCamera;
using capture::kIrisCamera;
using capture::ViewerSettings;
using namespace talmira;
using testing::ControlWrite;
using testing::LiveWindow;

// Drives the dialog through its widgets, looked up by object name, and checks the outcome in three
// places: the widgets, the session's active record, and what is sent to or still pending for the
// camera. Each test starts with Open, which builds window, editor and dialog over one live
// session, and cleanup takes them down again. A changed mode is only marked as pending at first;
// the window's running loop carries it out later. So the tests read the pending flags straight
// after an action, and call WaitLive before a step that needs the new mode in place.
class FormatDialogTest : public QObject {
  Q_OBJECT

 private:
  // A camera whose face sensor is 640 x 480, and the dialog on the active record.
  void Open(const ViewerSettings& settings, bool live = true) {
    // The sensor size fixes the numbers in the face tests: a 320 x 240 picture fits twice into 640
    // x 480, a 160 x 120 one four times.
    live_ = std::make_unique<LiveWindow>(settings,
                                         std::vector<std::string>{"--face-sensor", "640x480"});
    // Pass `live` as false for a record that may never stream, or this wait would fail the test
    // after 10 s.
    if (live) QVERIFY(live_->WaitLive());
    editor_ = std::make_unique<FormatEditor>(live_->Session());
    QVERIFY(editor_->Open());
    dialog_ = std::make_unique<FormatDialog>(*editor_, &live_->Window());
    dialog_->show();
    // Starting the preview may have written controls too; dropping them leaves only what the
    // dialog causes from here on.
    live_->Camera().Clear();
  }
  // A missing widget ends the whole run through qFatal: QVERIFY returns without a value, so it
  // cannot stand in a function that returns one.
  template <typename W>
  W* Find(const char* id) {
    W* widget = dialog_->findChild<W*>(id);
    if (!widget) qFatal("no control %s", id);
    return widget;
  }
  QStringList Items(const char* id) {
    QStringList items;
    auto* combo = Find<QComboBox>(id);
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }
  // Chooses an item from a drop-down list by its text, as a click in the open list does.
  void Choose(const char* id, const QString& text) {
    auto* combo = Find<QComboBox>(id);
    const int row = combo->findText(text);
    QVERIFY2(row >= 0, qPrintable(text));
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
    // so the signal is emitted by hand after the row has changed.
    combo->setCurrentIndex(row);
    emit combo->activated(row);
  }
  QString Text(const char* id) { return Find<QLineEdit>(id)->text(); }
  bool Enabled(const char* id) { return Find<QWidget>(id)->isEnabled(); }
  void Arrow(const char* upDown, bool up) {
    QTest::keyClick(Find<QWidget>(upDown), up ? Qt::Key_Up : Qt::Key_Down);
  }
  void Type(const char* edit, const QString& text) {
    QLineEdit* line = Find<QLineEdit>(edit);
    // With the old text selected, the first key replaces it. The keys arrive one by one, so typing
    // 176 passes through 1 and 17 on the way.
    line->selectAll();
    QTest::keyClicks(line, text);
  }
  // The six values of a column: destination, source, offsets.
  std::array<int32_t, 6> Six(bool preview) {
    const CameraSettings& r = live_->Record();
    return preview ? std::array<int32_t, 6>{r.PreviewResDestWidth, r.PreviewResDestHeight,
                                            r.PreviewResSrcWidth, r.PreviewResSrcHeight,
                                            r.PreviewAoiX, r.PreviewAoiY}
                   : std::array<int32_t, 6>{r.StillResDestWidth, r.StillResDestHeight,
                                            r.StillResSrcWidth, r.StillResSrcHeight,
                                            r.StillAoiX, r.StillAoiY};
  }
  static ViewerSettings Face() {
    ViewerSettings settings;
    settings.VideoSource = kFaceCamera;
    return settings;
  }

  std::unique_ptr<LiveWindow> live_;
  std::unique_ptr<FormatEditor> editor_;
  std::unique_ptr<FormatDialog> dialog_;

 private slots:
  // Qt Test calls this after each test function, passed or failed. The order is the reverse of
  // Open's: the dialog works on the editor and was given the window, and the editor works on the
  // window's session. A second call finds null pointers and does nothing.
  void cleanup() {
    dialog_.reset();
    editor_.reset();
    live_.reset();
  }

  void irisListsAndResolutions() {
    ViewerSettings settings;
    settings.Iris.AutoAcquire = 0;
    Open(settings);
    QCOMPARE(dialog_->windowTitle(), QString("Iris Format & Resolution"));
    QCOMPARE(Items("1045"), QStringList({"RGB24", "RBG565", "RGB8"}));
    QCOMPARE(Items("1047"), QStringList({"RGB24", "RBG565", "RGB8"}));
    QCOMPARE(Find<QComboBox>("1047")->currentText(), QString("RGB8"));
    QCOMPARE(Items("1046"), QStringList({"240x180", "320x240", "640x480", "1280x960", "1280x480",
                                         "1280x360", "640x240", "640x180"}));
    QCOMPARE(Find<QComboBox>("1046")->currentText(), QString("640x180"));
    QCOMPARE(Items("1048"), QStringList({"1280x960", "2560x1920", "2560x960", "2560x720"}));
    QVERIFY(!Enabled("1079") && Items("1079").isEmpty());

    // Each offset is half of what the source has over the destination: 320 x 240 out of 640 x 480
    // gives (640 - 320) / 2 = 160 and (480 - 240) / 2 = 120. In the 1280x360 case the offset of
    // 300 is set by the resolution, yet its up-down stays disabled.
    struct Case {
      const char* resolution;
      std::array<int32_t, 6> six;
      std::array<bool, 2> offsets;  // x, y enabled
    } cases[] = {
        {"640x480", {640, 480, 640, 480, 0, 0}, {false, false}},
        {"320x240", {320, 240, 640, 480, 160, 120}, {true, true}},
        {"1280x360", {1280, 360, 1280, 960, 0, 300}, {false, false}},
    };
    for (const Case& c : cases) {
      Choose("1046", c.resolution);
      QCOMPARE(Six(true), c.six);
      QCOMPARE(live_->Record().PreviewZoom, 1);
      QCOMPARE(Text("1058"), QString::number(c.six[4]));
      QCOMPARE(Enabled("1071"), c.offsets[0]);
      QCOMPARE(Enabled("1072"), c.offsets[1]);
      QVERIFY(!Enabled("1068") && !Enabled("1069"));
      QVERIFY(live_->Session().PreviewSetupPending());
      // A choice from the list asks for the new preview by itself, so nothing is left for Apply.
      QVERIFY(!Find<QPushButton>("1081")->isEnabled());
    }
    Choose("1048", "2560x720");
    // The still column centres in the same way: (1920 - 720) / 2 = 600.
    QCOMPARE(Six(false), (std::array<int32_t, 6>{2560, 720, 2560, 1920, 0, 600}));
    for (const char* id : {"1073", "1074", "1075", "1076", "1077", "1078"}) QVERIFY(!Enabled(id));
    QVERIFY(live_->Session().StillSetupPending());
    QVERIFY(live_->WaitLive());  // the loop set the new preview up
  }

  void faceZoom() {
    Open(Face());
    QCOMPARE(Items("1079"), QStringList({"1X", "2X"}));  // 320 x 240 on a 640 x 480 sensor
    QVERIFY(!Enabled("1071"));
    Choose("1079", "2X");
    // 2X doubles the source to 640 x 480 while the destination stays 320 x 240, which leaves room
    // to shift the picture; at 1X there was none and the offsets were locked.
    QCOMPARE(Six(true), (std::array<int32_t, 6>{320, 240, 640, 480, 160, 120}));
    QVERIFY(Enabled("1071") && Enabled("1072"));
    Choose("1046", "160x120");
    // A new resolution rebuilds the zoom list and falls back to 1X, although 2X was chosen before.
    // 640 / 160 = 4 is the highest zoom that fits.
    QCOMPARE(Items("1079"), QStringList({"1X", "2X", "3X", "4X"}));
    QCOMPARE(Find<QComboBox>("1079")->currentText(), QString("1X"));
    Choose("1079", "3X");
    // 3 x 160 = 480 and 3 x 120 = 360 for the source; the offsets are (480 - 160) / 2 = 160 and
    // (360 - 120) / 2 = 120.
    QCOMPARE(Six(true), (std::array<int32_t, 6>{160, 120, 480, 360, 160, 120}));
    QCOMPARE(live_->Record().PreviewZoom, 3);
    // The zoom's own setup has to be over first: its pending flag would fail the last check, and
    // its writes could mix with the single one expected.
    QVERIFY(live_->WaitLive());

    // An offset step goes to the running camera at once.
    live_->Camera().Clear();
    Arrow("1071", false);
    // One step is 16 pixels: 160 - 16 = 144.
    QCOMPARE(live_->Record().PreviewAoiX, 144);
    QCOMPARE(Text("1058"), QString("144"));
    QCOMPARE(live_->Camera().writes, (std::vector<ControlWrite>{{OC_CONTROL_AOI_X, 144, 4}}));
    QVERIFY(!live_->Session().PreviewSetupPending());
  }

  void customSizeStepsAndTyping() {
    Open(Face());
    Choose("1046", "Custom");
    QVERIFY(!Enabled("1079"));
    // A custom size has no zoom, so the list shows no row at all instead of keeping 1X.
    QCOMPARE(Find<QComboBox>("1079")->currentIndex(), -1);
    QVERIFY(Enabled("1068") && Enabled("1070") && !Enabled("1069"));
    QVERIFY(live_->WaitLive());

    Type("1054", "176");
    QCOMPARE(live_->Record().PreviewResDestWidth, 176);
    QVERIFY(Find<QPushButton>("1081")->isEnabled());
    QVERIFY(!live_->Session().PreviewSetupPending());  // not before Apply
    Arrow("1068", false);
    // Unlike typing, a step is applied at once, and it takes the typed value along: 176 - 16 =
    // 160. Apply then has nothing left to do.
    QCOMPARE(live_->Record().PreviewResDestWidth, 160);
    QCOMPARE(Text("1054"), QString("160"));
    QVERIFY(live_->Session().PreviewSetupPending());
    QVERIFY(!Find<QPushButton>("1081")->isEnabled());
    QVERIFY(live_->WaitLive());
    Arrow("1068", false);  // 160 is the smallest width
    QCOMPARE(live_->Record().PreviewResDestWidth, 160);
    // A step stopped at the limit changes nothing, so it must not restart the preview either.
    QVERIFY(!live_->Session().PreviewSetupPending());

    // The source width keeps the sensor's aspect.
    Arrow("1070", false);
    // 320 - 16 = 304, and the height follows at 480 / 640 of it: 304 x 3 / 4 = 228.
    QCOMPARE(live_->Record().PreviewResSrcWidth, 304);
    QCOMPARE(live_->Record().PreviewResSrcHeight, 228);
    QCOMPARE(Text("1057"), QString("228"));

    Type("1054", "abc");
    // Letters are refused, and the selected 160 they would have replaced stays.
    QCOMPARE(Text("1054"), QString("160"));
    QCOMPARE(live_->Record().PreviewResDestWidth, 160);
    Type("1054", "700");  // wider than the sensor: stored, sent only by Apply
    QCOMPARE(live_->Record().PreviewResDestWidth, 700);
    QVERIFY(Find<QPushButton>("1081")->isEnabled());
    QTest::mouseClick(Find<QPushButton>("1081"), Qt::LeftButton);
    QVERIFY(live_->Session().PreviewSetupPending());
    // The camera cannot deliver 700 from a 304-wide source: the preview runs on in the last
    // mode that worked, the record goes back to it, and the status bar says so.
    QVERIFY(live_->WaitLive());
    QCOMPARE(live_->Record().PreviewResDestWidth, 160);
    QCOMPARE(live_->Window().statusBar()->currentMessage(), QString(kPreviewModeRefused));

    // Cancel: the opening's record back, both modes set up again, the preview live again.
    QTest::mouseClick(Find<QPushButton>("2"), Qt::LeftButton);
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QCOMPARE(live_->Record().PreviewRes, 4);
    QCOMPARE(Six(true), (std::array<int32_t, 6>{320, 240, 320, 240, 0, 0}));
    QVERIFY(live_->Session().StillSetupPending() || live_->Session().PreviewSetupPending());
    QVERIFY(live_->WaitLive());
    // The window's image area has followed the preview back to the opening size as well.
    QCOMPARE(live_->Window().FittedImageArea(), QSize(320, 240));
  }

  void closeBoxKeepsTypedValuesUnapplied() {
    Open(Face());
    Choose("1046", "Custom");
    // Choosing Custom asks for a setup of its own; it must be finished, or the pending check after
    // closing would not speak for the typed value alone.
    QVERIFY(live_->WaitLive());
    Type("1055", "0");
    QTest::keyClick(Find<QWidget>("1061"), Qt::Key_Up);  // still: disabled, nothing happens
    dialog_->close();
    // The close box has a result of its own, apart from OK and Cancel. It keeps the record as
    // typed, even a height of 0, but sends nothing.
    QCOMPARE(dialog_->result(), kFormatDialogClosed);
    QCOMPARE(live_->Record().PreviewResDestHeight, 0);
    QVERIFY(!live_->Session().PreviewSetupPending());
    QCOMPARE(live_->Record().StillResDestWidth, 640);
  }

  void captureButtonAndOk() {
    Open(Face());
    auto* capture = Find<QPushButton>("1092");
    QCOMPARE(capture->text(), QString("Still Capture"));
    QTest::mouseClick(capture, Qt::LeftButton);
    // The button names what the next click will do, so its text changes with the click, before any
    // still has arrived.
    QCOMPARE(capture->text(), QString("Preview"));
    Choose("1047", "MJPG");
    QCOMPARE(live_->Record().StillFormat, 11);
    QTest::mouseClick(Find<QPushButton>("1"), Qt::LeftButton);
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QVERIFY(!dialog_->isVisible());
  }

  void unknownIdsOpenWithNothingSelectedAndEveryControlWorks() {
    for (int32_t source : {kIrisCamera, kFaceCamera}) {
      ViewerSettings settings;
      settings.VideoSource = source;
      // VideoSource is set first because Active() picks the record by it.
      CameraSettings& r = *settings.Active();
      r.PreviewRes = 2;
      r.StillRes = 7777;
      r.PreviewFormat = 99;
      r.StillFormat = -1;
      r.PreviewResDestWidth = 0;
      r.PreviewResDestHeight = 0;
      r.PreviewZoom = 0;
      r.ShutterFrequency = 0;
      // Not waiting for the preview: with these values it may never stream.
      Open(settings, false);
      for (const char* id : {"1045", "1046", "1047", "1048", "1079", "1080"})
        QCOMPARE(Find<QComboBox>(id)->currentIndex(), -1);
      for (QComboBox* combo : dialog_->findChildren<QComboBox*>()) {
        // Enabling the controls against the dialog's own rules lets their handlers run in states a
        // user could not reach. An empty list simply gives no rows to activate.
        combo->setEnabled(true);
        for (int i = 0; i < std::min(combo->count(), 3); ++i) emit combo->activated(i);
      }
      for (StepEdit* edit : dialog_->findChildren<StepEdit*>()) {
        edit->setEnabled(true);
        QTest::keyClick(edit, Qt::Key_Up);
        QTest::keyClick(edit, Qt::Key_Down);
        // The five digits reach the handler as 9, 99, 999 and so on, each a value of its own.
        Type(edit->Edit()->objectName().toUtf8().constData(), "99999");
      }
      QTest::mouseClick(Find<QPushButton>("1081"), Qt::LeftButton);
      QTest::mouseClick(Find<QPushButton>("1092"), Qt::LeftButton);
      // There is no state to wait for here, so a fixed pause gives the window's timer time to act
      // on the extreme values before Cancel.
      QTest::qWait(300);
      QTest::mouseClick(Find<QPushButton>("2"), Qt::LeftButton);
      // Cancel restores the opening record as it was, unknown id included, and does not replace it
      // with a known one.
      QCOMPARE(live_->Record().StillRes, 7777);
      // Called by hand between the two cameras: Open replaces the window first, while an old
      // dialog and editor would still refer to its session.
      cleanup();
    }
  }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc file is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same file.
QTEST_MAIN(FormatDialogTest)
#include "format_dialog_test.moc"
