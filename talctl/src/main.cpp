// talctl: the Orvanta camera from the command line. Picks the subcommand, answers --help, and
// turns an unusable command line into one line on standard error and exit status 2.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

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
    // The lengths are passed as precisions, so the texts need not end in a null; printf takes a
    // precision as int, hence the casts.
    std::printf("  %-14.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                static_cast<int>(command.summary.size()), command.summary.data());
  }
  std::printf(
      "\n\"talctl COMMAND --help\" describes a command. Exit status: 0 done, 1 the camera or\n"
      "the library failed (its status is printed), 2 a command line talctl cannot use.\n");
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
  const talctl::Command* command = FindCommand(args[0]);
  try {
    // Thrown inside the try so that the handler below prints it. The command is null in this case,
    // and the hint then reads "talctl --help" without a command name.
    if (!command) throw talctl::UsageError{"unknown command '" + args[0] + "'"};
    const std::span<const std::string> rest = std::span(args).subspan(1);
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
