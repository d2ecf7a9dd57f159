// Processes are started with posix_spawn (safe from a threaded test binary); the camera's
// stdout stays connected to a pipe for its whole life so its one line never meets a closed
// reader.
#include "vcam_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace testsupport {
namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(10);
// A camera built with the sanitizers may be mid-way through rendering a full-sensor frame on a
// loaded machine when it is told to go, and it finishes that frame first.
constexpr auto kExitTimeout = std::chrono::seconds(30);

// Starts the camera binary with `args`, behind `wrapper` (a command that runs it) when one is
// given; its stdout goes to a new pipe whose read end is returned in *readFd.
pid_t Spawn(const std::vector<std::string>& args, int* readFd,
            const std::vector<std::string>& wrapper = {}) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<std::string> copies = wrapper;
  copies.push_back(ORVANTA_VCAM_BINARY);
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  *readFd = pipeFds[0];
  return pid;
}

// Reads until `fd` reaches end of file.
std::string ReadAll(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Every thread's stack of a camera that does not exit, on stderr, where gdb is installed.
void PrintThreads(pid_t pid) {
  const std::string command = "command -v gdb >/dev/null && gdb -p " + std::to_string(pid) +
                              " -batch -ex 'thread apply all bt' 1>&2";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "(no stacks: gdb failed)\n");
}

// A new empty directory under /tmp, or "" when none can be made.
std::string MakeTemporaryDir() {
  char pattern[] = "/tmp/vcam-test-XXXXXX";
  return mkdtemp(pattern) != nullptr ? pattern : "";
}

void RemoveContents(const std::string& dir) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// The directory that TALCORE_DEVICE_DIR names for this process and the programs it starts.
// Made and named during static initialisation, before main starts any thread; removed at exit
// by the process that made it (not by a forked child that exits).
struct SearchedDir {
  SearchedDir() : path(MakeTemporaryDir()), owner(getpid()) {
    if (!path.empty()) setenv("TALCORE_DEVICE_DIR", path.c_str(), 1);
  }
  ~SearchedDir() {
    std::error_code ignored;
    if (!path.empty() && getpid() == owner) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
  pid_t owner;
  bool claimed = false;
};

SearchedDir& TheSearchedDir() {
  static SearchedDir dir;
  return dir;
}

[[maybe_unused]] const SearchedDir& kSearchedBeforeMain = TheSearchedDir();

CameraPresenter& Presenter() {
  static CameraPresenter presenter;
  return presenter;
}

}  // namespace

void PresentCamerasWith(CameraPresenter presenter) {
  Presenter() = std::move(presenter);
}

bool CamerasPresentedElsewhere() {
  return static_cast<bool>(Presenter());
}

DeviceDir::DeviceDir(Kind kind) : kind_(kind) {
  if (kind == kHidden) {
    path_ = MakeTemporaryDir();
    if (path_.empty()) ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  SearchedDir& searched = TheSearchedDir();
  if (searched.path.empty()) {
    ADD_FAILURE() << "no searched device directory: mkdtemp failed before main";
    return;
  }
  if (searched.claimed) {
    ADD_FAILURE() << "two searched device directories at once";
    return;
  }
  searched.claimed = true;
  path_ = searched.path;
  // As mkdtemp made it, whatever a test before this one did to it (some give it away).
  if (chown(path_.c_str(), geteuid(), getegid()) != 0)
    ADD_FAILURE() << "cannot take back " << path_;
  chmod(path_.c_str(), 0700);
  RemoveContents(path_);
}

DeviceDir::~DeviceDir() {
  if (path_.empty()) return;
  if (kind_ == kHidden) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    return;
  }
  chmod(path_.c_str(), 0700);
  RemoveContents(path_);
  TheSearchedDir().claimed = false;
}

const std::string& DeviceDir::Path() const {
  return path_;
}

VcamProcess::VcamProcess(const DeviceDir& dir, std::vector<std::string> args, std::string name,
                         std::vector<std::string> wrapper)
    : dir_(dir.Path()), name_(std::move(name)) {
  std::vector<std::string> all = {"--dir", dir_, "--name", name_};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = Spawn(all, &stdoutFd_, wrapper);
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start " << ORVANTA_VCAM_BINARY;
    return;
  }
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{stdoutFd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (read(stdoutFd_, &c, 1) != 1) break;
    line += c;
  }
  const std::string prefix = "ready ";
  if (line.rfind(prefix, 0) != 0 || line.back() != '\n') {
    ADD_FAILURE() << "orvanta-vcam did not become ready; it printed '" << line << "'";
    return;
  }
  socketPath_ = line.substr(prefix.size(), line.size() - prefix.size() - 1);
  if (Presenter()) presence_ = Presenter()(*this);
}

VcamProcess::~VcamProcess() {
  presence_.reset();  // off the bus before the camera behind it goes
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGTERM);
    if (frozen_) kill(pid_, SIGCONT);  // a frozen camera could not act on the SIGTERM
    const auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
    while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
      Reap(false);
      if (!reaped_) usleep(10000);
    }
    if (!reaped_) {
      ADD_FAILURE() << "orvanta-vcam ignored SIGTERM; its threads follow";
      PrintThreads(pid_);
      kill(pid_, SIGKILL);
      Reap(true);
    }
  }
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

const std::string& VcamProcess::SocketPath() const {
  return socketPath_;
}

std::string VcamProcess::Ctl(const std::string& command) const {
  std::vector<std::string> args = {"ctl", "--dir", dir_, "--name", name_};
  std::istringstream words(command);
  for (std::string word; words >> word;) args.push_back(word);
  int fd = -1;
  const pid_t pid = Spawn(args, &fd);
  if (pid < 0) return {};
  std::string out = ReadAll(fd);
  close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (presence_ && command == "unplug") presence_->Unplug();
  return out;
}

nlohmann::json VcamProcess::State() const {
  const std::string text = Ctl("state");
  nlohmann::json state = nlohmann::json::parse(text, nullptr, false);
  if (state.is_discarded()) {
    ADD_FAILURE() << "ctl state did not print JSON: '" << text << "'";
    return {};
  }
  return state;
}

void VcamProcess::Freeze() {
  if (pid_ <= 0 || reaped_) return;
  frozen_ = true;
  kill(pid_, SIGSTOP);
  int status = 0;
  while (waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
  }
}

void VcamProcess::Thaw() {
  if (pid_ <= 0 || reaped_) return;
  frozen_ = false;
  kill(pid_, SIGCONT);
}

void VcamProcess::Kill(int signal) {
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, signal);
  Reap(true);
  if (presence_) presence_->Unplug();
}

bool VcamProcess::Running() const {
  if (pid_ <= 0) return false;
  Reap(false);
  return !reaped_;
}

int VcamProcess::WaitStatus() const {
  return reaped_ ? status_ : -1;
}

void VcamProcess::Reap(bool block) const {
  if (reaped_) return;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) {
    reaped_ = true;
    status_ = status;
  }
}

}  // namespace testsupport
