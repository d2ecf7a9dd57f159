// The requests of the device service as data, read from their JSON bodies. Registration
// clients send numbers as strings ("2", "10000") and leave optional fields null: both are
// accepted. A request that cannot be served is refused with its error code and a one-line
// reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "protocol/error_codes.h"
#include "signing/digest.h"

namespace sbi::protocol {

inline constexpr std::chrono::milliseconds kDefaultCaptureTimeout{10000};
inline constexpr std::chrono::milliseconds kDefaultStreamTimeout{5 * 60 * 1000};
// Every wait a client asks for is held to this, so that no request holds the camera for long.
inline constexpr std::chrono::milliseconds kMostCaptureTimeout{60000};
inline constexpr std::chrono::milliseconds kMostStreamTimeout{30 * 60 * 1000};
inline constexpr size_t kShortestTransactionId = 4;
inline constexpr size_t kLongestTransactionId = 50;

struct Refusal {
  ErrorCode code = ErrorCode::kSuccess;
  std::string reason;  // one line, in this service's words (never the client's bytes)
  explicit operator bool() const { return code != ErrorCode::kSuccess; }
};

// MOSIPDISC: whether the type asked for includes this iris device.
Refusal ParseDiscoveryRequest(std::string_view body, bool& includesIris);

struct CaptureRequest {
  nlohmann::json env, purpose, requestedScore;  // echoed in the answer as they were sent
  std::string transactionId;
  std::chrono::milliseconds timeout = kDefaultCaptureTimeout;
  int32_t eyes = 0;                      // EyeBits: deviceSubId's eyes less the exceptions
  double score = 0;                      // requestedScore as a number; 0 when it was not sent
  signing::Sha256Digest previousHash{};  // SHA-256 of nothing when none was sent
};

// RCAPTURE: one bio entry of type "Iris"; deviceSubId 1 left, 2 right, 3 (or 0) both.
Refusal ParseCaptureRequest(std::string_view body, CaptureRequest& request);

struct StreamRequest {
  std::chrono::milliseconds timeout = kDefaultStreamTimeout;
  int32_t eyes = 0;  // EyeBits of deviceSubId
};

Refusal ParseStreamRequest(std::string_view body, StreamRequest& request);

// 4-50 letters, digits and hyphens.
bool ValidTransactionId(std::string_view id);

}  // namespace sbi::protocol
