// The operator channel: commands that press the button, move the subject, inject faults,
// unplug the camera or print its state. The camera serves them on its operator socket; the
// `orvanta-vcam ctl` client sends one command and prints the answer.
#pragma once

#include <string>
#include <vector>

#include "device/camera.h"

namespace vcam::server {

struct CtlOutcome {
  bool ok = true;
  std::string text;  // printed on stdout when ok, else the error message
  bool unplug = false;
};

CtlOutcome ExecuteCtl(device::Camera& camera, bool hostHeld, const std::vector<std::string>& words);

// Request: the command words separated by spaces, ended by a newline. Answer: "ok" or
// "error <message>" on the first line, then the text.
std::string EncodeCtlRequest(const std::vector<std::string>& words);
std::string EncodeCtlAnswer(const CtlOutcome& outcome);

// Exit status: 0 done, 1 refused or camera unreachable.
int RunCtlClient(const std::string& dir, const std::string& name,
                 const std::vector<std::string>& words);

extern const char kCtlCommands[];

}  // namespace vcam::server
