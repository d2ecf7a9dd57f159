// Talmira: the viewer of the Orvanta camera. SIGINT and SIGTERM close the main window as
// "Exit" does, so the settings are saved when the viewer is stopped from a terminal or by the
// desktop at logout.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>

#include "ini_settings_store.h"
#include "main_window.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // The signals are caught before anything else, so that a stop in the first moments still
  // closes the window and saves the settings: the byte waits in the pipe until the event loop
  // runs.
  const bool catching = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0;
  if (catching) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  }

  QApplication app(argc, argv);
  app.setApplicationName("Talmira");
  app.setOrganizationName("Halvern");

  capture::Camera camera;
  talmira::IniSettingsStore store;
  talmira::MainWindow window(camera, store);
  if (!window.Started()) {
    QMessageBox::critical(&window, QString(), "Memory Error");
    return 0;
  }

  if (catching) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
      char byte;
      [[maybe_unused]] ssize_t got = read(signalPipe[0], &byte, 1);
      window.close();
    });
  }

  window.show();
  return app.exec();
}
