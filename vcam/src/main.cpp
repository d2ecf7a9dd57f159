// orvanta-vcam: one virtual camera in the foreground, or (`ctl`) its operator client; --help
// describes either.
// SIGTERM, SIGINT and `ctl unplug` all unplug the camera: connections close, the sockets go,
// and the process exits 0.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "device/camera.h"
#include "device/usb_device.h"
#include "server/ctl.h"
#include "server/options.h"
#include "server/server.h"

int main(int argc, char** argv) {
  using namespace vcam;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool ctlLine = !args.empty() && args[0] == "ctl";
  if (std::any_of(args.begin() + (ctlLine ? 1 : 0), args.end(),
                  [](const std::string& arg) { return arg == "--help" || arg == "-h"; })) {
    if (ctlLine) {
      std::printf("%scommands:\n%s", server::kUsage, server::kCtlCommands);
    } else {
      std::printf("%s\n%s", server::kUsage, server::kOptionHelp);
    }
    return 0;
  }
  if (!args.empty() && args[0] == "ctl") {
    server::CtlOptions ctl;
    std::string error;
    if (!server::ParseCtlOptions(std::span(args).subspan(1), &ctl, &error)) {
      std::fprintf(stderr, "orvanta-vcam ctl: %s\n%scommands:\n%s", error.c_str(), server::kUsage,
                   server::kCtlCommands);
      return 2;
    }
    return server::RunCtlClient(ctl.dir, ctl.name, ctl.command);
  }

  server::DaemonOptions options;
  std::string error;
  if (!server::ParseDaemonOptions(args, &options, &error)) {
    std::fprintf(stderr, "orvanta-vcam: %s\n%s", error.c_str(), server::kUsage);
    return 2;
  }

  // Every thread inherits the mask; the main thread takes the signals with sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  device::Camera camera(options.camera);
  device::UsbDevice usb(device::CameraIdentity(options.camera), camera);
  server::Server server(camera, usb, options.server);
  server.SetUnplugRequest([] { kill(getpid(), SIGTERM); });
  if (!server.Start(&error)) {
    std::fprintf(stderr, "orvanta-vcam: %s\n", error.c_str());
    return 1;
  }
  std::printf("ready %s\n", server.SocketPath().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  server.Unplug();
  return 0;
}
