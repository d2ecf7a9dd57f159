// Runs talctl as a child process with its output in temporary files, which need no reader
// while it runs.
#include "talctl_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

// Runs the talctl binary with fork and execve, waits for it and returns its exit status with
// everything it wrote. The argument and environment arrays are built before the fork, the child
// only redirects its output, changes folder and executes, and the parent reads and deletes the
// output files after the wait. The file also provides a temporary folder that lives as long as its
// object, and a line splitter.
extern char** environ;

namespace talctltest {

namespace {

std::string ReadAndRemove(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  return text;
}

std::string TempFile() {
  char pattern[] = "/tmp/talctl-output-XXXXXX";
  // mkstemp creates the file and fills in the name; the file stays after the close, so the child
  // can open it without O_CREAT.
  const int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  return pattern;
}

// This process's environment with `changes` made, as "NAME=value" entries.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Inherited entries under a changed name are dropped, so a new value replaces the old one and
    // a change without a value unsets the variable.
    const bool changed = std::any_of(changes.begin(), changes.end(),
                                     [&](const auto& change) { return change.first == name; });
    if (!changed) entries.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

}  // namespace

Run Talctl(const std::vector<std::string>& args, const std::string& folder,
           const EnvironmentChanges& changes) {
  const std::string outPath = TempFile();
  const std::string errPath = TempFile();
  std::vector<char*> argv;
  std::string program = TALCTL_BINARY;
  argv.push_back(program.data());
  // execve wants mutable pointers, so they point into these copies, which must not be resized
  // afterwards.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChangedEnvironment(changes);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
    const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
    // _exit skips the exit handlers and stream buffers inherited from the parent.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  Run run;
  int status = 0;
  // A child ended by a signal leaves the status at Run's initial value.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  run.out = ReadAndRemove(outPath);
  run.err = ReadAndRemove(errPath);
  return run;
}

TempFolder::TempFolder() {
  char pattern[] = "/tmp/talctl-files-XXXXXX";
  if (mkdtemp(pattern)) path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\nb\n" gives two lines and empty text gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace talctltest
