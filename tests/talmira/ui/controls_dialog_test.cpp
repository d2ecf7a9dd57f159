// The Controls dialog as a person uses it, on the offscreen platform, editing the live
// session of a main window that streams from a real camera: slider scales and texts, the LED
// and AGC rules, Cancel's re-send, the once-a-second refresh, the enable rules of each camera,
// the menu command, and a record full of values no table knows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "controls_dialog.h"
#include "dialog_reach.h"
#include "live_window.h"

using capture::CameraSettings;
using capture::kFaceCamera;
using capture::ViewerSettings;
using namespace talmira;
using testing::ControlWrite;
using testing::LiveWindow;

class ControlsDialogTest : public QObject {
  Q_OBJECT

 private:
  // A live window on `settings` and the Controls dialog opened on its active record.
  // `live`: once the preview streams (a hostile record may never let it).
  // `spoil` changes the loaded record before the dialog opens on it.
  void Open(const ViewerSettings& settings, bool live = true,
            void (*spoil)(CameraSettings&) = nullptr) {
    live_ = std::make_unique<LiveWindow>(settings);
    if (live) QVERIFY(live_->WaitLive());
    if (spoil) spoil(live_->Record());
    editor_ = std::make_unique<ControlsEditor>(live_->Session());
    QVERIFY(editor_->Open());
    dialog_ = std::make_unique<ControlsDialog>(*editor_, &live_->Window());
    dialog_->show();
    live_->Camera().Clear();
  }
  template <typename W>
  W* Find(const char* id) {
    W* widget = dialog_->findChild<W*>(id);
    if (!widget) qFatal("no control %s", id);
    return widget;
  }
  QString Text(const char* id) { return Find<QLineEdit>(id)->text(); }
  void Move(const char* id, int position) { Find<QSlider>(id)->setValue(position); }
  // A click where a person aims: on a box's or radio's mark, in a push button's middle.
  void Click(const char* id) {
    auto* button = Find<QAbstractButton>(id);
    const bool mark = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      mark ? QPoint(6, button->height() / 2) : button->rect().center());
  }
  std::vector<ControlWrite>& Writes() { return live_->Camera().writes; }
  static ViewerSettings Face() {
    ViewerSettings settings;
    settings.VideoSource = kFaceCamera;
    return settings;
  }

  std::unique_ptr<LiveWindow> live_;
  std::unique_ptr<ControlsEditor> editor_;
  std::unique_ptr<ControlsDialog> dialog_;

 private slots:
  void cleanup() {
    dialog_.reset();
    editor_.reset();
    live_.reset();
  }

  void slidersStoreShowAndSend() {
    ViewerSettings settings = Face();
    settings.Face.Brightness = 127;
    Open(settings);
    QCOMPARE(dialog_->windowTitle(), QString("Face Camera Controls"));
    QCOMPARE(Find<QSlider>("1004")->value(), 50);  // 127 / 5 * 2
    QCOMPARE(Text("1005"), QString("50"));
    QCOMPARE(Find<QLabel>("1029")->text(), QString("Compression Quality:"));

    struct Case {
      const char* slider;
      const char* edit;
      int position;
      const char* shown;
      int32_t CameraSettings::*field;
      int32_t stored;
      uint32_t control;
    } cases[] = {
        {"1009", "1019", 70, "1.70", &CameraSettings::Gamma, 70, OC_CONTROL_GAMMA},
        {"1009", "1019", 0, "1.00", &CameraSettings::Gamma, 0, OC_CONTROL_GAMMA},
        {"1009", "1019", 255, "3.55", &CameraSettings::Gamma, 255, OC_CONTROL_GAMMA},
        {"1008", "1018", 0, "-128", &CameraSettings::Contrast, 0, OC_CONTROL_CONTRAST},
        {"1008", "1018", 255, "127", &CameraSettings::Contrast, 255, OC_CONTROL_CONTRAST},
        {"1004", "1005", 47, "47", &CameraSettings::Brightness, 117, OC_CONTROL_BRIGHTNESS},
        {"1006", "1016", 100, "100", &CameraSettings::Saturation, 250, OC_CONTROL_SATURATION},
        {"1050", "1053", 40, "400", &CameraSettings::AutoAcquireHoldTime, 400,
         OC_CONTROL_AUTO_ACQUIRE_HOLD_TIME},
        {"1055", "1056", 200, "200", &CameraSettings::WhiteIllumination, 200,
         OC_CONTROL_WHITE_ILLUMINATION},
        {"1058", "1059", 3, "3", &CameraSettings::AudioOutVolume, 7,
         OC_CONTROL_AUDIO_OUT_VOLUME},
    };
    for (const Case& c : cases) {
      live_->Camera().Clear();
      Move(c.slider, c.position);
      QCOMPARE(Text(c.edit), QString(c.shown));
      QCOMPARE(live_->Record().*c.field, c.stored);
      QCOMPARE(Writes(), (std::vector<ControlWrite>{{c.control, c.stored, 4}}));
    }
    // Brightness 50 stores 125, and the camera's brightness register gets it.
    Move("1004", 50);
    QCOMPARE(live_->Record().Brightness, 125);
    QCOMPARE(live_->RegisterWrites(1, {5}).back(), std::make_pair(5, 125));
  }

  void shutterFollowsTheStepTable() {
    ViewerSettings settings = Face();
    settings.Face.Agc = 0;
    settings.Face.ShutterFrequency = 100;
    Open(settings);
    const std::vector<int32_t>& steps = editor_->ShutterSteps();
    const int32_t rate = live_->Record().ShutterRate;
    QCOMPARE(rate, 24000);  // 60 Hz
    auto* shutter = Find<QSlider>("1010");
    QCOMPARE(shutter->maximum(), static_cast<int>(steps.size()) - 1);
    QCOMPARE(steps[shutter->value()], 100);
    QCOMPARE(Text("1020"), QString("1/100"));
    QCOMPARE(live_->Record().Shutter, 240);

    Move("1010", 10);
    QCOMPARE(Text("1020"), QString("1/14"));  // the linear steps begin at 4
    QCOMPARE(live_->Record().ShutterFrequency, 14);
    QCOMPARE(live_->Record().Shutter, 24000 / 14);
    QCOMPARE(Writes(), (std::vector<ControlWrite>{{OC_CONTROL_SHUTTER, 24000 / 14, 4}}));

    // 50 Hz: the rate and table change, and with AGC off the shutter is sent again.
    live_->Camera().Clear();
    Click("1044");
    QCOMPARE(live_->Record().FlickerFrequency, 0);
    QCOMPARE(live_->Record().ShutterRate, 20000);
    QCOMPARE(live_->Record().Shutter, 20000 / 14);
    QCOMPARE(Writes(), (std::vector<ControlWrite>{{OC_CONTROL_FLICKER_FREQUENCY, 0, 4},
                                                  {OC_CONTROL_SHUTTER, 20000 / 14, 4}}));
  }

  void ledBoxes() {
    Open(Face());
    QVERIFY(Find<QCheckBox>("1094")->isChecked());  // RgbLed 8: automatic
    QVERIFY(!Find<QCheckBox>("1095")->isEnabled());
    Click("1094");  // Auto off: the colours are free, all off
    QCOMPARE(Writes().back(), (ControlWrite{OC_CONTROL_RGB_LED, 0, 4}));
    QVERIFY(Find<QCheckBox>("1095")->isEnabled());
    Click("1095");
    QCOMPARE(Writes().back(), (ControlWrite{OC_CONTROL_RGB_LED, 1, 4}));
    Click("1097");
    QCOMPARE(Writes().back(), (ControlWrite{OC_CONTROL_RGB_LED, 5, 4}));
    QCOMPARE(live_->RegisterWrites(1, {18}).back(), std::make_pair(18, 5 * 256));
    Click("1094");  // Auto again: 8, and the colours cleared and locked
    QCOMPARE(Writes().back(), (ControlWrite{OC_CONTROL_RGB_LED, 8, 4}));
    QCOMPARE(live_->Record().RgbLed, 8);
    for (const char* id : {"1095", "1096", "1097"}) {
      QVERIFY(!Find<QCheckBox>(id)->isChecked());
      QVERIFY(!Find<QCheckBox>(id)->isEnabled());
    }
  }

  void cancelSendsTheOpeningRecordBack() {
    ViewerSettings settings = Face();
    settings.Face.Agc = 0;  // so that brightness reaches the camera's register
    settings.Face.WhiteBalance = 0;
    Open(settings);
    const CameraSettings before = live_->Record();
    Move("1004", 80);
    Click("1060");
    QCOMPARE(live_->Record().Brightness, 200);
    QCOMPARE(live_->Record().DefectivePixelCorrection, 0);
    QCOMPARE(live_->RegisterWrites(1, {5, 69}).back(), std::make_pair(69, 0));

    live_->Camera().Clear();
    Click("2");
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QCOMPARE(std::memcmp(&live_->Record(), &before, sizeof before), 0);
    const CameraSettings& r = before;
    const std::vector<ControlWrite> expected = {
        {1, r.Agc, 4},          {6, r.BlueBalance, 4},       {7, r.Brightness, 4},
        {9, r.CompressedTx, 4}, {10, r.CompressionQuality, 4}, {11, r.Contrast, 4},
        {12, r.FlickerFrequency, 4}, {14, r.Gamma, 4},       {18, r.Invert, 4},
        {23, r.Mirror, 4},      {29, r.RedBalance, 4},       {38, r.Saturation, 4},
        {41, r.Sharpness, 4},   {46, r.WhiteBalance, 4},     {149, r.AudioOutVolume, 4},
        {137, r.AudioOutMode, 4}, {128, r.AutoAcquire, 4},   {134, r.AutoAcquireHoldTime, 4},
        {132, r.FlashIllumination, 4}, {133, r.FlashMode, 4}, {129, r.IrIllumination, 4},
        {130, r.Overlay, 4},    {146, r.RgbLed, 4},          {139, r.WhiteIllumination, 4},
        {150, r.DefectivePixelCorrection, 4}, {42, r.Shutter, 4}, {29, r.RedBalance, 4},
        {6, r.BlueBalance, 4},
    };
    QCOMPARE(std::vector<ControlWrite>(Writes().begin(), Writes().begin() + expected.size()),
             expected);
    QVERIFY(live_->Session().PreviewSetupPending());
    // Both reached the camera again: brightness before the defect correction.
    const auto registers = live_->RegisterWrites(1, {5, 69});
    QCOMPARE(registers[registers.size() - 2], std::make_pair(5, 125));
    QCOMPARE(registers.back(), std::make_pair(69, 1));
    QVERIFY(live_->WaitLive());
  }

  void escapeCancelsAndTheCloseBoxKeeps() {
    Open(Face());
    Move("1004", 10);
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    QCOMPARE(live_->Record().Brightness, 125);

    QVERIFY(editor_->Open());
    dialog_ = std::make_unique<ControlsDialog>(*editor_, &live_->Window());
    dialog_->show();
    Move("1004", 10);
    dialog_->close();
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QCOMPARE(live_->Record().Brightness, 25);
  }

  void withAgcTheShutterFollowsTheCamera() {
    ViewerSettings settings;  // iris, AGC on, 1/91 s in the record
    settings.Iris.AutoAcquire = 0;  // no still, which would read the exposure back
    Open(settings);
    QCOMPARE(Text("1020"), QString("1/91"));
    QVERIFY(!Find<QSlider>("1010")->isEnabled());
    QVERIFY(!Find<QSlider>("1032")->isEnabled());
    // The camera's own exposure control runs; once a second the dialog shows where it is,
    // as the step of the dialog's table that the library's table chose.
    const int32_t rate = live_->Record().ShutterRate;
    QVERIFY(QTest::qWaitFor(
        [&] {
          const int32_t shutter = live_->Camera().ReadInt(OC_CONTROL_SHUTTER);
          const int32_t ir = live_->Camera().ReadInt(OC_CONTROL_IR_ILLUMINATION);
          return shutter > 0 && Text("1020") == QString("1/%1").arg(rate / shutter) &&
                 Text("1033") == QString::number(ir);
        },
        5000));
    QCOMPARE(live_->Record().ShutterFrequency, 91);  // the record keeps its value

    // AGC off: the record's shutter and infrared level go back to the camera.
    live_->Camera().Clear();
    Click("1034");
    QCOMPARE(live_->Record().Agc, 0);
    const CameraSettings& r = live_->Record();
    QCOMPARE(Writes(), (std::vector<ControlWrite>{{OC_CONTROL_AGC, 0, 4},
                                                  {OC_CONTROL_SHUTTER, r.Shutter, 4},
                                                  {OC_CONTROL_IR_ILLUMINATION, 16, 4}}));
    QVERIFY(Find<QSlider>("1010")->isEnabled());
    QVERIFY(Find<QSlider>("1032")->isEnabled());
    QCOMPARE(Text("1020"), QString("1/91"));
    QCOMPARE(Text("1033"), QString("16"));
    Click("1037");
    QVERIFY(!Find<QSlider>("1010")->isEnabled());
  }

  void enableRulesOfEachCamera() {
    struct Rule {
      const char* id;
      bool irisEnabled;
      bool faceEnabled;
    } rules[] = {
        {"1006", false, true},  {"1015", false, true},  // saturation
        {"1011", false, false}, {"1012", false, false},  // balances: automatic white balance
        {"1064", false, true},  {"1066", false, true},  // flash mode
        {"1061", false, true},                          // automatic white balance
        {"1032", false, false},                         // IR: AGC is on
        {"1050", true, false},  {"1049", true, false},  // hold time
        {"1107", true, false},  {"1104", true, false},  // auto acquire
        {"1100", true, false},  {"1098", true, false},  // dual iris capture
        {"1013", false, false},                         // compression: not compressed
        {"1046", false, false},                         // flash level: automatic flash
        {"1007", true, true},   {"1060", true, true},
    };
    for (bool iris : {true, false}) {
      Open(iris ? ViewerSettings{} : Face());
      for (const Rule& rule : rules)
        QVERIFY2(Find<QWidget>(rule.id)->isEnabled() == (iris ? rule.irisEnabled : rule.faceEnabled),
                 rule.id);
      cleanup();
    }

    // Face: white balance by hand frees the balances; compressed transfer frees the quality
    // and restarts the preview; manual flash frees its level.
    Open(Face());
    Click("1061");
    QVERIFY(Find<QSlider>("1011")->isEnabled() && Find<QLineEdit>("1022")->isEnabled());
    Click("1047");
    QVERIFY(Find<QSlider>("1013")->isEnabled());
    QVERIFY(live_->Session().PreviewSetupPending());
    Click("1064");
    QVERIFY(Find<QSlider>("1046")->isEnabled());
    QCOMPARE(Writes().back(), (ControlWrite{OC_CONTROL_FLASH_MODE, 0, 4}));
  }

  void autoAcquireChoosesTheEyes() {
    Open(ViewerSettings{});
    QVERIFY(Find<QRadioButton>("1106")->isChecked());  // on, no eye chosen: both
    Click("1104");
    QVERIFY(live_->Session().AcquireLeftEyeOnly() && !live_->Session().AcquireRightEyeOnly());
    Click("1103");  // off keeps the eye choice
    QCOMPARE(live_->Record().AutoAcquire, 0);
    QVERIFY(live_->Session().AcquireLeftEyeOnly());
    Click("1105");
    QVERIFY(!live_->Session().AcquireLeftEyeOnly() && live_->Session().AcquireRightEyeOnly());
    QCOMPARE(Writes().back(), (ControlWrite{OC_CONTROL_AUTO_ACQUIRE, 1, 4}));
    // The next opening shows the choice.
    ControlsEditor again(live_->Session());
    QVERIFY(again.Open());
    QCOMPARE(again.AutoAcquireChoiceShown(), AutoAcquireChoice::kRightEye);
  }

  void captureButtonTogglesTheStill() {
    const QString here = QDir::currentPath();
    const qsizetype stillsHere = QDir(here).entryList({"Face_*"}).size();
    ViewerSettings settings = Face();
    Open(settings);
    auto* capture = Find<QPushButton>("1092");
    QCOMPARE(capture->text(), QString("Still Capture"));
    Click("1092");
    QCOMPARE(capture->text(), QString("Preview"));
    QVERIFY(!live_->Session().LivePreview());
    QTRY_COMPARE_WITH_TIMEOUT(live_->Session().Mode(), DisplayMode::kStill, 10000);
    live_->Session().ToggleStill();  // the space bar in the main window
    QTRY_COMPARE_WITH_TIMEOUT(capture->text(), QString("Still Capture"), 3000);
    // The still went into the test's own folder, not the one the test was started in.
    QCOMPARE(QDir(live_->StillsFolder()).entryList({"Face_*.bmp"}).size(), 1);
    QCOMPARE(QDir(here).entryList({"Face_*"}).size(), stillsHere);
  }

  void menuOpensItModallyOverTheRunningPreview() {
    live_ = std::make_unique<LiveWindow>(Face());
    QVERIFY(live_->WaitLive());
    QString opened;
    bool streamed = false;
    QRect placed, available;
    QTimer::singleShot(100, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog) return;
      opened = dialog->objectName();
      const int frames = live_->Vcam().State()["framesSent"].get<int>();
      streamed = QTest::qWaitFor(
          [&] { return live_->Vcam().State()["framesSent"].get<int>() > frames + 5; }, 5000);
      placed = dialog->frameGeometry();
      available = dialog->screen()->availableGeometry();
      QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    live_->Window().findChild<QAction*>("32806")->trigger();
    QCOMPARE(opened, QString("129"));
    QVERIFY(streamed);  // the preview ran on under the dialog
    QVERIFY2(available.contains(placed.topLeft()) && placed.right() <= available.right(),
             qPrintable(QString("%1,%2 %3x%4 on %5x%6").arg(placed.x()).arg(placed.y())
                            .arg(placed.width()).arg(placed.height())
                            .arg(available.width()).arg(available.height())));
    QVERIFY(!QApplication::activeModalWidget());
  }

  // Both settings dialogs, as the menu opens them on a screen 600 pixels high: on the screen,
  // OK and Cancel in view, every other control a scroll away at most.
  void settingsDialogsFitTheScreenWithEveryControlReachable() {
    live_ = std::make_unique<LiveWindow>(ViewerSettings{});
    QVERIFY(live_->WaitLive());
    QVERIFY(live_->Window().screen()->availableGeometry().height() <= 600);
    for (const char* command : {"32806", "32807"}) {
      QString unreachable = "not opened";
      QTimer::singleShot(100, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        unreachable = testing::UnreachableControl(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>("2"), Qt::LeftButton);
      });
      live_->Window().findChild<QAction*>(command)->trigger();
      QVERIFY2(unreachable.isEmpty(), qPrintable(QString(command) + ": " + unreachable));
    }
  }

  // The stored modes the camera refuses, and control values outside every range in the record
  // itself (the store gives the record none such, but the dialog does not count on it).
  void hostileRecordOpensAndEveryControlWorksOnce() {
    ViewerSettings settings;
    settings.Iris.PreviewFormat = 99;
    settings.Iris.PreviewRes = 2;
    Open(settings, false, [](CameraSettings& r) {
      r.ShutterFrequency = 0;
      r.Shutter = 77;
      r.Agc = 9;
      r.FlashMode = -3;
      r.RgbLed = 99;
      r.Gamma = -7;
      r.Brightness = 99999;
      r.AutoAcquireHoldTime = -1;
    });
    QCOMPARE(live_->Record().Shutter, 77);  // no exposure to divide by: unchanged
    for (const char* id : {"1034", "1037", "1035", "1036"})
      QVERIFY(!Find<QRadioButton>(id)->isChecked());
    for (QSlider* slider : dialog_->findChildren<QSlider*>()) {
      slider->setEnabled(true);
      slider->setValue(slider->maximum());
      slider->setValue(0);
    }
    for (QAbstractButton* button : dialog_->findChildren<QAbstractButton*>()) {
      if (button->objectName() == "1" || button->objectName() == "2") continue;
      button->setEnabled(true);
      Click(button->objectName().toUtf8().constData());
    }
    QVERIFY(dialog_->isVisible());
    Click("2");
    QCOMPARE(live_->Record().Shutter, 77);
    QCOMPARE(live_->Record().Brightness, 99999);
  }
};

QTEST_MAIN(ControlsDialogTest)
#include "controls_dialog_test.moc"
