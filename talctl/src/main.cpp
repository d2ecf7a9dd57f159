// talctl: the Orvanta camera from the command line. Picks the subcommand, answers --help and
// --version, takes the --serial every command shares, and turns an unusable command line into
// one line on standard error and exit status 2.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "device.h"

namespace {

// Looks up the first argument in the command table, parses the remaining ones against that
// command's own options and returns the result of its run function as the exit status. A
// UsageError thrown by the lookup or by the command ends in the one handler in main. Help for a
// command is answered before run is called, so it needs no camera.
constexpr int kUsageStatus = 2;

void PrintOverview() {
  std::printf(
      "usage: talctl COMMAND [OPTIONS]\n"
      "The Orvanta camera from the command line.\n\ncommands:\n");
  for (const talctl::Command& command : talctl::Commands()) {
    std::printf("  %-14.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                static_cast<int>(command.summary.size()), command.summary.data());
  }
  std::printf(
      "\nEvery command that opens a camera takes --serial S: the camera with serial number S\n"
      "(talctl list-devices shows them), not the first the library finds.\n"
      "\"talctl COMMAND --help\" describes a command; \"talctl --version\" prints the version.\n"
      "Exit status: 0 done, 1 the camera or the library failed (its status is printed), 2 a\n"
      "command line talctl cannot use.\n");
}

// Takes "--serial S" and "--serial=S" out of a command's arguments: the option every command
// that opens a camera shares, whatever its own options are.
std::vector<std::string> TakeSerial(std::vector<std::string> args) {
  for (size_t i = 0; i < args.size();) {
    if (args[i] == "--serial") {
      if (i + 1 == args.size()) throw talctl::UsageError{"option '--serial' needs a value"};
      talctl::WantSerial(args[i + 1]);
      args.erase(args.begin() + static_cast<ptrdiff_t>(i),
                 args.begin() + static_cast<ptrdiff_t>(i) + 2);
    } else if (args[i].starts_with("--serial=")) {
      talctl::WantSerial(args[i].substr(9));
      args.erase(args.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return args;
}

// Gives null for an unknown name, which main turns into a UsageError. The result points into what
// Commands() yields, so that table has to outlive this call.
const talctl::Command* FindCommand(const std::string& name) {
  for (const talctl::Command& command : talctl::Commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fprintf(stderr, "talctl: no command given (talctl --help lists them)\n");
    return kUsageStatus;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintOverview();
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("talctl %s\n", TALCTL_VERSION);
    return 0;
  }
  // --serial may stand before the command as well as among its options.
  size_t at = 0;
  while (at < args.size() && (args[at] == "--serial" || args[at].starts_with("--serial="))) {
    at += args[at] == "--serial" ? 2 : 1;
  }
  const talctl::Command* command = at < args.size() ? FindCommand(args[at]) : nullptr;
  try {
    if (at >= args.size()) throw talctl::UsageError{"no command given"};
    if (!command) throw talctl::UsageError{"unknown command '" + args[at] + "'"};
    std::vector<std::string> others = args;
    others.erase(others.begin() + static_cast<ptrdiff_t>(at));
    const std::vector<std::string> rest = TakeSerial(others);
    const talctl::CommandLine line(rest, command->options);
    if (line.Has("--help")) {
      std::printf("%.*s", static_cast<int>(command->usage.size()), command->usage.data());
      return 0;
    }
    return command->run(line);
  } catch (const talctl::UsageError& error) {
    std::fprintf(stderr, "talctl: %s (talctl %s--help)\n", error.reason.c_str(),
                 command ? (std::string(command->name) + " ").c_str() : "");
    return kUsageStatus;
  }
}
