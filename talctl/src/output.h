// What talctl prints besides its results: the reasons for exit status 1 with the library's
// status, and JSON documents.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace talctl {

// "talctl: <what>: <meaning of status> (status N)" on standard error, then "; <why>" when
// there is more to say; returns 1, the exit status of a camera or library failure.
int Failure(std::string_view what, int32_t status, std::string_view why = {});

// "talctl: cannot write <path>: <meaning> (system error N)": the file writers, the library's and
// the capture layer's alike, speak the system's error codes, not the library's status.
int WriteFailure(const std::string& path, int32_t code);

// "talctl: <message>" on standard error; returns 1.
int Problem(std::string_view message);

// The same for input talctl refuses to use (a malformed record, a name it must not replace);
// returns 2.
int Refusal(std::string_view message);

// Whether any of the above has been printed.
bool FailureReported();

// One JSON document on standard output, indented.
void PrintJson(const nlohmann::json& document);

}  // namespace talctl
