// talsbi: the camera as an SBI 0.9.5 "Iris / Double" device service on the loopback. Signals
// are taken by this thread alone (sigwait), so that SIGINT and SIGTERM end a capture or stream
// first, then the connections, then close the camera.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "http/server.h"
#include "options.h"
#include "service.h"
#include "signing/device_keys.h"

namespace {

// Long enough for a capture to notice and a stream to send its closing boundary.
constexpr std::chrono::milliseconds kStopWait{5000};

}  // namespace

int main(int argc, char** argv) {
  sbi::Options options;
  if (const std::string error = sbi::ParseOptions(argc, argv, options); !error.empty()) {
    if (error == "help" || error == "version") {
      std::printf(error == "help" ? "%s" : "talsbi " ORVANTA_VERSION "\n", sbi::kUsage);
      return 0;
    }
    std::fprintf(stderr, "talsbi: %s\n%s", error.c_str(), sbi::kUsage);
    return 2;
  }

  std::string error;
  const std::unique_ptr<sbi::signing::DeviceKeys> keys =
      sbi::signing::DeviceKeys::Load(options.folder, error);
  if (!keys) {
    std::fprintf(stderr, "talsbi: %s\n", error.c_str());
    return 1;
  }
  if (keys->Development())
    std::fprintf(stderr,
                 "talsbi: no device key in %s: signing with a development key made for this run, "
                 "unfit for production (env \"Developer\")\n",
                 options.folder.c_str());

  // Every thread started from here on inherits the mask: only sigwait below sees the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  sbi::DeviceService service(options, *keys);
  std::unique_ptr<sbi::http::Server> server;
  const uint16_t first = options.port.value_or(sbi::kFirstPort);
  const uint16_t last = options.port.value_or(sbi::kLastPort);
  for (uint32_t port = first; !server && port <= last; ++port) {
    service.SetPort(static_cast<uint16_t>(port));
    server = sbi::http::Server::Start(
        {static_cast<uint16_t>(port), options.allowedOrigins, sbi::DeviceService::Methods(),
         [&service](const sbi::http::Request& request) { return service.Handle(request); }});
  }
  if (!server) {
    if (options.port)
      std::fprintf(stderr, "talsbi: cannot listen on 127.0.0.1:%u\n", *options.port);
    else
      std::fprintf(stderr, "talsbi: no free port in %u-%u\n", sbi::kFirstPort, sbi::kLastPort);
    return 1;
  }
  std::printf("listening on http://127.0.0.1:%u/\n", server->Port());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  service.Stop(kStopWait);
  server.reset();
  return 0;
}
