// The answers of the device service as data: the device's entry in discovery and device info,
// its digital id, and one captured eye's biometric entry with its place in the hash chain.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "protocol/error_codes.h"
#include "protocol/requests.h"
#include "signing/digest.h"

namespace sbi::protocol {

inline constexpr char kSpecVersion[] = "0.9.5";

// What the service says about the camera: its status, and its identity as last read (empty
// texts before a camera was ever opened).
struct DeviceFacts {
  const char* status = "Not Ready";  // "Ready", "Busy", "Not Ready"
  ErrorCode statusError = ErrorCode::kNoDevice;
  std::string serialNo, make, model, firmware;
  std::string deviceProvider, deviceProviderId;  // the camera's maker unless set
  std::string env;                               // "Developer" with a development key
  uint16_t port = 0;
};

// The time as the standard writes it, UTC to the second: 2027-01-04T12:00:00Z.
std::string IsoSeconds(std::chrono::system_clock::time_point when);

nlohmann::json DigitalId(const DeviceFacts& facts, std::chrono::system_clock::time_point now);

// The discovery entry, with the digital id as given (base64url of its JSON, unsigned); with
// `info` also firmware and env, for device info, where the digital id is a signature.
nlohmann::json DeviceEntry(const DeviceFacts& facts, const std::string& digitalId, bool info);

// One eye as a capture delivered it.
struct CapturedEye {
  const char* subType;  // "Left" or "Right"
  std::span<const uint8_t> record;
  int quality;  // the record's overall score, 0-100
  std::chrono::system_clock::time_point taken;
};

// The payload of a biometric entry's "data" signature.
nlohmann::json BiometricData(const DeviceFacts& facts, const std::string& signedDigitalId,
                             const CaptureRequest& request, const CapturedEye& eye);

// The chain's next link: SHA-256 over the previous link's 32 bytes and the record's SHA-256.
signing::Sha256Digest ChainHash(const signing::Sha256Digest& previous,
                                std::span<const uint8_t> record);

// {"biometrics": [one entry with no data]}: a capture refused as a whole.
nlohmann::json CaptureRefusal(ErrorCode code, std::string_view detail = {});

}  // namespace sbi::protocol
