// Failure lines and JSON output.
#include "output.h"

#include <cstdio>
#include <iostream>

#include "files/file_errors.h"
#include "setup/status_texts.h"

namespace talctl {

namespace {

bool failureReported = false;

}  // namespace

int Failure(std::string_view what, int32_t status, std::string_view why) {
  failureReported = true;
  std::fprintf(stderr, "talctl: %.*s: %s (status %d)%s%.*s\n", static_cast<int>(what.size()),
               what.data(), capture::StatusMeaning(status), static_cast<int>(status),
               why.empty() ? "" : "; ", static_cast<int>(why.size()), why.data());
  return 1;
}

int WriteFailure(const std::string& path, int32_t code) {
  failureReported = true;
  std::fprintf(stderr, "talctl: cannot write %s: %s (system error %d)\n", path.c_str(),
               capture::FileErrorMeaning(code), static_cast<int>(code));
  return 1;
}

int Problem(std::string_view message) {
  failureReported = true;
  std::fprintf(stderr, "talctl: %.*s\n", static_cast<int>(message.size()), message.data());
  return 1;
}

int Refusal(std::string_view message) {
  Problem(message);
  return 2;
}

bool FailureReported() {
  return failureReported;
}

void PrintJson(const nlohmann::json& document) {
  // Camera texts may hold bytes that are not UTF-8; they are replaced rather than ending the
  // output with an exception.
  std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace talctl
