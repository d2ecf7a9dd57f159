// The real talmira program against a real camera, as a desktop starts it: it finds the camera,
// streams, and on SIGTERM closes like "Exit" does, saving the settings, with exit code 0.
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "vcam_process.h"

namespace {

// The viewer program on the offscreen platform, its settings in `config`, its stills in
// `stills`.
void Start(QProcess& viewer, const QTemporaryDir& config, const QTemporaryDir& stills) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", config.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  viewer.setProcessEnvironment(env);
  viewer.setWorkingDirectory(stills.path());
  viewer.start(TALMIRA_BINARY, {});
}

}  // namespace

class TalmiraBinaryTest : public QObject {
  Q_OBJECT

 private slots:
  void streamsAndSavesOnSigterm() {
    testsupport::DeviceDir devices;
    QTemporaryDir config;
    QTemporaryDir stills;
    QProcess viewer;
    Start(viewer, config, stills);
    QVERIFY(viewer.waitForStarted());

    QTest::qWait(500);  // no camera yet: the viewer waits
    QVERIFY(viewer.state() == QProcess::Running);
    testsupport::VcamProcess camera(devices);
    auto frames = [&] { return camera.State()["framesSent"].get<int>(); };
    QTRY_VERIFY_WITH_TIMEOUT(camera.State()["hostHeld"].get<bool>() && frames() > 10, 10000);

    viewer.terminate();  // SIGTERM
    QVERIFY(viewer.waitForFinished(15000));
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
    QCOMPARE(camera.State()["hostHeld"].get<bool>(), false);

    QSettings saved(config.filePath("Halvern/Talmira.ini"), QSettings::IniFormat);
    QCOMPARE(saved.value("AppVersion").toString(), QString("Version: 1.0.0.17"));
    QCOMPARE(saved.allKeys().size(), 98);
    QCOMPARE(saved.value("SaveIsoRecords").toString(), QString("0"));
    QCOMPARE(saved.value("Iris_PreviewRes").toString(), QString("261"));
  }

  // SIGTERM in the first moments, while the main window is still being made (here the first
  // start's camera open crawls over a slow link), closes the viewer as "Exit" does too.
  void sigtermBeforeTheWindowExistsStillSaves() {
    testsupport::DeviceDir devices;
    testsupport::VcamProcess camera(devices);
    camera.Ctl("fault slow on");
    QTemporaryDir config;
    QTemporaryDir stills;
    QProcess viewer;
    Start(viewer, config, stills);
    QVERIFY(viewer.waitForStarted());
    QTest::qWait(1000);  // inside the camera's open: no window yet
    viewer.terminate();
    QVERIFY(viewer.waitForFinished(30000));
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
    QSettings saved(config.filePath("Halvern/Talmira.ini"), QSettings::IniFormat);
    QCOMPARE(saved.value("AppVersion").toString(), QString("Version: 1.0.0.17"));
  }
};

QTEST_GUILESS_MAIN(TalmiraBinaryTest)
#include "viewer_program_test.moc"
