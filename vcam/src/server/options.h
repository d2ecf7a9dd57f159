// The command line of the camera and of its operator client.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "device/camera_config.h"
#include "server/server.h"

namespace vcam::server {

struct DaemonOptions {
  ServerOptions server;
  device::CameraConfig camera;
};

struct CtlOptions {
  std::string dir;
  std::string name = "vcam0";
  std::vector<std::string> command;
};

extern const char kUsage[];
// What --help prints after the usage: what the camera does, every option with its default.
extern const char kOptionHelp[];

// `args` excludes the program name. False with a message for a bad command line.
bool ParseDaemonOptions(std::span<const std::string> args, DaemonOptions* options,
                        std::string* error);
// `args` starts after the word "ctl".
bool ParseCtlOptions(std::span<const std::string> args, CtlOptions* options, std::string* error);

}  // namespace vcam::server
