// Test support shared by the camera's and the library's tests: a private device directory
// and real orvanta-vcam processes started in it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testsupport {

// A device directory for a test's cameras.
//
// A searched one is the directory that the library in this process, and every program the
// test starts, looks in: TALCORE_DEVICE_DIR names it from before main on, so that no test
// writes the environment while other threads (Qt's, umockdev's, the library's) may read it.
// It is empty when made and emptied again when it goes; one exists at a time.
//
// A hidden one is a private temporary directory that nothing searches, for cameras that the
// library reaches another way (over USB) or that a child finds through its own environment.
class DeviceDir {
 public:
  enum Kind { kSearched, kHidden };
  explicit DeviceDir(Kind kind = kSearched);
  ~DeviceDir();
  DeviceDir(const DeviceDir&) = delete;
  DeviceDir& operator=(const DeviceDir&) = delete;
  const std::string& Path() const;

 private:
  Kind kind_;
  std::string path_;
};

class VcamProcess;

// Where else a camera appears besides its socket, for a suite that runs over another path to
// the camera (a USB device in front of it). Lives as long as the camera process.
class CameraPresence {
 public:
  virtual ~CameraPresence() = default;
  virtual void Unplug() = 0;  // the camera is gone: from there too
};
using CameraPresenter = std::function<std::unique_ptr<CameraPresence>(const VcamProcess&)>;

// Every camera started from now on is also presented by `presenter` (none: socket only).
void PresentCamerasWith(CameraPresenter presenter);
bool CamerasPresentedElsewhere();

// A real orvanta-vcam process in `dir`, started with extra `args` (behind `wrapper`, a
// command such as setpriv that runs it, when given); the constructor returns once the process
// printed "ready <socket>" (fails the test, via ADD_FAILURE, if not within ~10 s).
class VcamProcess {
 public:
  VcamProcess(const DeviceDir& dir, std::vector<std::string> args = {}, std::string name = "vcam0",
              std::vector<std::string> wrapper = {});
  ~VcamProcess();  // SIGTERM, then wait
  VcamProcess(const VcamProcess&) = delete;
  VcamProcess& operator=(const VcamProcess&) = delete;

  const std::string& SocketPath() const;
  // Runs `orvanta-vcam ctl ...`, returns its stdout. "unplug" also unplugs the camera's
  // presence elsewhere.
  std::string Ctl(const std::string& command) const;
  nlohmann::json State() const;                       // Ctl("state") parsed
  void Freeze();          // SIGSTOP, returning once the process has stopped
  void Thaw();            // SIGCONT
  void Kill(int signal);  // send a signal and reap; a camera that died is unplugged elsewhere
  bool Running() const;
  // The wait status once the process has been reaped (Kill, or Running() seeing it gone);
  // -1 while it runs.
  int WaitStatus() const;

 private:
  void Reap(bool block) const;

  std::unique_ptr<CameraPresence> presence_;
  std::string dir_;
  std::string name_;
  std::string socketPath_;
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  bool frozen_ = false;
  mutable bool reaped_ = false;
  mutable int status_ = -1;
};

}  // namespace testsupport
