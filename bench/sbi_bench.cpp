// talsbi's costs against a real camera at its own link rate, through its HTTP side on the
// loopback as a registration client reaches it:
//  - RCAPTURE of both eyes on a steady subject, request to response (the standard allows 4 s);
//  - STREAM: frames per second and the process's CPU time per frame (HTTP, JPEG encoding and
//    the library's own work), beside the library's own preview cost: the same preview, eye
//    marks on, taken with OcGetImage alone.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "http/server.h"
#include "options.h"
#include "service.h"
#include "settings/viewer_settings.h"
#include "setup/camera_setup.h"
#include "signing/device_keys.h"
#include "stills/picture.h"
#include "vcam_process.h"

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A virtual camera with a subject standing still, and talsbi's service on a free port.
struct Service {
  Service() : camera(dir, {"--scenario", "static"}) {
    char folder[] = "/tmp/talsbi-bench-XXXXXX";  // stays empty: nothing is written
    options.folder = mkdtemp(folder);
    std::string error;
    keys = sbi::signing::DeviceKeys::Load(options.folder, error);
    service = std::make_unique<sbi::DeviceService>(options, *keys);
    for (uint16_t port = sbi::kFirstPort; !server && port <= sbi::kLastPort; ++port) {
      service->SetPort(port);
      server = sbi::http::Server::Start(
          {port, {}, sbi::DeviceService::Methods(), [this](const sbi::http::Request& r) {
             return service->Handle(r);
           }});
    }
  }
  ~Service() {
    service->Stop(std::chrono::seconds(5));
    server.reset();
    rmdir(options.folder.c_str());
  }

  // A connection that sent the request; -1 when none could be made.
  int Send(const std::string& method, const std::string& path, const std::string& body) const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    const std::string request =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->Port()) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
      close(fd);
      return -1;
    }
    return fd;
  }

  testsupport::DeviceDir dir;
  testsupport::VcamProcess camera;
  sbi::Options options;
  std::unique_ptr<sbi::signing::DeviceKeys> keys;
  std::unique_ptr<sbi::DeviceService> service;
  std::unique_ptr<sbi::http::Server> server;
};

constexpr char kCaptureBoth[] =
    R"({"env":"Developer","purpose":"Registration","specVersion":"0.9.5","timeout":"10000",)"
    R"("transactionId":"bench-0001","bio":[{"type":"Iris","count":"2","bioSubType":null,)"
    R"("exception":null,"requestedScore":"40","deviceId":"1","deviceSubId":"3",)"
    R"("previousHash":null}],"customOpts":null})";

void BM_RcaptureBothEyes(benchmark::State& state) {
  Service sbi;
  if (!sbi.server) return state.SkipWithError("no port");
  std::string answer;
  for (auto _ : state) {
    const int fd = sbi.Send("RCAPTURE", "/capture", kCaptureBoth);
    answer.clear();
    char block[65536];
    for (ssize_t n; fd >= 0 && (n = recv(fd, block, sizeof block, 0)) > 0;) answer.append(block, n);
    if (fd >= 0) close(fd);
    // Both eyes' entries succeed: two success codes, the first and the last.
    const size_t first = answer.find(R"("errorCode":"0")");
    if (first == std::string::npos || first == answer.rfind(R"("errorCode":"0")"))
      return state.SkipWithError("the capture did not deliver both eyes");
  }
  state.counters["answer_kB"] = answer.size() / 1e3;
}
BENCHMARK(BM_RcaptureBothEyes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One iteration is one frame of the stream.
void BM_StreamFrames(benchmark::State& state) {
  Service sbi;
  if (!sbi.server) return state.SkipWithError("no port");
  const int fd = sbi.Send("STREAM", "/stream", R"({"deviceSubId":"3","timeout":"600000"})");
  if (fd < 0) return state.SkipWithError("no connection");
  constexpr std::string_view kBoundary = "--talsbi-frame\r\n";
  std::string tail;
  char block[65536];
  const double cpuStart = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Reads until the next part begins.
    for (bool found = false; !found;) {
      const ssize_t n = recv(fd, block, sizeof block, 0);
      if (n <= 0) return state.SkipWithError("the stream ended");
      tail.append(block, n);
      found = tail.find(kBoundary) != std::string::npos;
      tail.erase(0, found ? tail.find(kBoundary) + kBoundary.size()
                          : tail.size() - std::min(tail.size(), kBoundary.size()));
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["frames_per_s"] = state.iterations() / seconds;
  state.counters["cpu_ms_per_frame"] =
      (ProcessCpuSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations());
  close(fd);
}
BENCHMARK(BM_StreamFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The library's preview alone: the iris record's preview with the eye marks, as the stream
// runs it, each frame taken and nothing else done with it.
void BM_LibraryPreviewFrames(benchmark::State& state) {
  testsupport::DeviceDir dir;
  testsupport::VcamProcess vcam(dir, {"--scenario", "static"});
  capture::Camera camera;
  capture::CameraLink link{camera, false, {}};
  capture::ViewerSettings settings;
  if (capture::StartCamera(link, settings) != 0) return state.SkipWithError("no camera");
  capture::ApplyCameraSettings(camera, settings);
  capture::Picture preview;
  const capture::PictureSize size = *capture::ModeSize(settings.Iris, capture::kPreviewFields);
  capture::MakePicture(preview, size.width, size.height, settings.Iris.PreviewFormat);
  camera.SetControl(OC_CONTROL_OVERLAY, 1);
  capture::StartPreview(camera, settings);
  const double cpuStart = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    uint32_t bytes = 0;
    if (camera.GetImage(preview.Bits(), preview.BitsSize(), &bytes) != OC_SUCCESS)
      return state.SkipWithError("no frame");
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["frames_per_s"] = state.iterations() / seconds;
  state.counters["cpu_ms_per_frame"] =
      (ProcessCpuSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations());
  camera.Close();
}
BENCHMARK(BM_LibraryPreviewFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace
