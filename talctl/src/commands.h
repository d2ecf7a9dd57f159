// talctl's subcommands: their names, help texts, options and the functions that run them.
// Each returns the exit status: 0 done, 1 a camera or library failure (reported on standard
// error); a command line it cannot use throws UsageError (exit status 2).
#pragma once

#include <span>
#include <string_view>

#include "arguments.h"

namespace talctl {

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for "talctl --help"
  std::string_view usage;    // the command's own --help
  std::span<const OptionSpec> options;
  int (*run)(const CommandLine& line);
};

std::span<const Command> Commands();

int RunListDevices(const CommandLine& line);
int RunListFormats(const CommandLine& line);
int RunInfo(const CommandLine& line);
int RunListControls(const CommandLine& line);
int RunGet(const CommandLine& line);
int RunSet(const CommandLine& line);
int RunCapture(const CommandLine& line);
int RunIris(const CommandLine& line);
int RunRecord(const CommandLine& line);
int RunStream(const CommandLine& line);

}  // namespace talctl
