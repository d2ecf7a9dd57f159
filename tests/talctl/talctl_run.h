// Running the real talctl program: its exit status and what it wrote to standard output and
// standard error, each kept apart. It inherits the test's environment (TALCORE_DEVICE_DIR),
// with the changes a test asks for made in its own copy: the test's stays as it is. And the
// private folders a test's files go to.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talctltest {

struct Run {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Variables to set in talctl's environment; a variable without a value is removed from it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs talctl with `args`, in `folder` when one is given.
Run Talctl(const std::vector<std::string>& args, const std::string& folder = "",
           const EnvironmentChanges& changes = {});

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// A fresh folder for the files of one test, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

}  // namespace talctltest
