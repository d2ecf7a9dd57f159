// Holder children: forked before this process has opened the library, each opens one camera,
// writes one JSON line about it on a pipe and holds it until its release pipe closes (also
// when talctl dies).
#include "camera_holders.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>

#include "settings/viewer_settings.h"
#include "setup/camera_setup.h"
#include "setup/text_encoding.h"

namespace talctl {

namespace {

// Far more cameras than a machine has; a bound on children however the library answers.
constexpr int kMostCameras = 32;
constexpr const char* kTransports[] = {"usb", "vcam"};

// A whole line from `fd`, at most `limit` bytes; empty when the child ended without one.
std::string ReadLine(int fd, size_t limit) {
  std::string line;
  char c = 0;
  while (line.size() < limit) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  return line;
}

void WriteAll(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// The library's camera, remembering what its opening answered.
struct StatusCamera : capture::Camera {
  int32_t Open() override { return status = Camera::Open(); }
  int32_t status = OC_ERROR;
};

// The child's life: open, tell, hold, close.
[[noreturn]] void Hold(const std::string& transport, int report, int release) {
  if (!transport.empty()) ::setenv("TALCORE_TRANSPORT", transport.c_str(), 1);
  StatusCamera camera;
  capture::CameraLink link{camera, false, {}};
  capture::ViewerSettings settings;
  capture::StartCamera(link, settings);
  const int32_t status = camera.status;
  nlohmann::json told = {{"status", status}};
  if (link.open) {
    const capture::CameraIdentity& id = link.identity;
    told.update({{"serialNumber", capture::Utf8(id.SerialNumber)},
                 {"manufacturer", capture::Utf8(id.Manufacturer)},
                 {"product", capture::Utf8(id.Product)},
                 {"vendorId", id.VendorId},
                 {"productId", id.ProductId}});
  }
  WriteAll(report, told.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  ::close(report);
  char c = 0;
  while (link.open && ::read(release, &c, 1) < 0 && errno == EINTR) {
  }
  if (link.open) camera.Close();
  std::_Exit(0);
}

}  // namespace

CameraHolders::~CameraHolders() {
  while (!holders_.empty()) ReleaseLast();
}

void CameraHolders::Release(Holder& holder) {
  ::close(holder.release);
  int status = 0;
  while (::waitpid(holder.pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void CameraHolders::ReleaseLast() {
  Release(holders_.back());
  holders_.pop_back();
}

int32_t CameraHolders::HoldNext(const std::string& transport, SeenCamera& seen) {
  int report[2], release[2];
  if (::pipe(report) != 0) return OC_ERROR;
  if (::pipe(release) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return OC_ERROR;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only its own release pipe may keep it holding: the others' ends go.
    for (const Holder& other : holders_) ::close(other.release);
    ::close(report[0]);
    ::close(release[1]);
    Hold(transport, report[1], release[0]);
  }
  ::close(report[1]);
  ::close(release[0]);
  if (pid < 0) {
    ::close(report[0]);
    ::close(release[1]);
    return OC_ERROR;
  }
  holders_.push_back({pid, release[1]});
  const std::string line = ReadLine(report[0], 4096);
  ::close(report[0]);
  const nlohmann::json told = nlohmann::json::parse(line, nullptr, false);
  const int32_t status = told.is_object() ? told.value("status", OC_ERROR) : OC_ERROR;
  if (status != OC_SUCCESS) {
    ReleaseLast();
    return status;
  }
  seen = {transport,
          told.value("serialNumber", ""),
          told.value("manufacturer", ""),
          told.value("product", ""),
          told.value("vendorId", 0),
          told.value("productId", 0)};
  return OC_SUCCESS;
}

std::vector<SeenCamera> ListCameras() {
  const char* limited = std::getenv("TALCORE_TRANSPORT");
  std::vector<SeenCamera> cameras;
  CameraHolders holders;
  for (const char* transport : kTransports) {
    if (limited && *limited && std::string(limited) != transport) continue;
    SeenCamera seen;
    for (int n = 0; n < kMostCameras && holders.HoldNext(transport, seen) == OC_SUCCESS; ++n)
      cameras.push_back(seen);
  }
  return cameras;
}

int32_t OpenBySerial(const std::string& serial, const std::function<int32_t()>& open,
                     std::vector<std::string>& others) {
  CameraHolders holders;
  for (int n = 0; n < kMostCameras; ++n) {
    SeenCamera seen;
    if (holders.HoldNext("", seen) != OC_SUCCESS) break;
    if (seen.serialNumber != serial) {
      others.push_back(seen.serialNumber);
      continue;
    }
    // The others stay held while this process opens: the library passes over them.
    holders.ReleaseLast();
    return open();
  }
  return OC_ERR_NO_DEVICE;
}

}  // namespace talctl
