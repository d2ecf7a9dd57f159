// Running the real talctl program: its exit status and what it wrote to standard output and
// standard error, each kept apart. It inherits the test's environment (TALCORE_DEVICE_DIR).
#pragma once

#include <string>
#include <vector>

namespace talctltest {

struct Run {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs talctl with `args`, in `folder` when one is given.
Run Talctl(const std::vector<std::string>& args, const std::string& folder = "");

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace talctltest
