// The answers' fields, in the standard's names.
#include "protocol/answers.h"

#include <array>
#include <ctime>

#include "signing/digest.h"

namespace sbi::protocol {

namespace {

// Builds the JSON objects of the service's answers and the digest that chains capture records.
// Nothing is kept between calls: facts, request and eye go in and a fresh value comes out.
// DigitalId returns a plain object, while DeviceEntry and BiometricData take the digital ID as a
// string, so the caller has to turn the one into the other in between.
constexpr char kServiceVersion[] = ORVANTA_VERSION;
constexpr int kDeviceSubIds[] = {1, 2, 3};

}  // namespace

std::string IsoSeconds(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  // gmtime_r fills the caller's own struct; gmtime shares one buffer, which requests handled on
  // several threads could overwrite for each other.
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

nlohmann::json DigitalId(const DeviceFacts& facts, std::chrono::system_clock::time_point now) {
  return {{"serialNo", facts.serialNo},
          {"make", facts.make},
          {"model", facts.model},
          {"type", "Iris"},
          {"deviceSubType", "Double"},
          {"deviceProvider", facts.deviceProvider},
          {"deviceProviderId", facts.deviceProviderId},
          {"dateTime", IsoSeconds(now)}};
}

// The digital ID is stored just as given, so its form is the caller's choice; firmware and env are
// added only when info is set.
nlohmann::json DeviceEntry(const DeviceFacts& facts, const std::string& digitalId, bool info) {
  nlohmann::json entry = {{"deviceId", "1"},
                          {"deviceStatus", facts.status},
                          {"certification", "L0"},
                          {"serviceVersion", kServiceVersion},
                          {"deviceSubId", kDeviceSubIds},
                          {"callbackId", "http://127.0.0.1:" + std::to_string(facts.port) + "/"},
                          {"digitalId", digitalId},
                          {"deviceCode", facts.serialNo},
                          {"specVersion", nlohmann::json::array({kSpecVersion})},
                          {"purpose", "Registration"},
                          {"error", ErrorJson(facts.statusError)}};
  if (info) {
    entry["firmware"] = facts.firmware;
    entry["env"] = facts.env;
  }
  return entry;
}

// Purpose and env are echoed from the request, not taken from the device's facts, and the
// timestamp is when the eye was taken, not when the answer is built.
nlohmann::json BiometricData(const DeviceFacts& facts, const std::string& signedDigitalId,
                             const CaptureRequest& request, const CapturedEye& eye) {
  return {{"digitalId", signedDigitalId},
          {"bioType", "Iris"},
          {"bioSubType", eye.subType},
          {"deviceCode", facts.serialNo},
          {"deviceServiceVersion", kServiceVersion},
          {"purpose", request.purpose},
          {"env", request.env},
          {"bioValue", signing::Base64Url(eye.record)},
          {"transactionId", request.transactionId},
          {"timestamp", IsoSeconds(eye.taken)},
          {"requestedScore", request.requestedScore},
          {"qualityScore", eye.quality}};
}

// Computes SHA-256(previous || SHA-256(record)). Hashing the record first gives two halves of 32
// bytes, whatever its length. Each result is meant as the next call's previous, so both the order
// of the records and the order of the halves matter.
signing::Sha256Digest ChainHash(const signing::Sha256Digest& previous,
                                std::span<const uint8_t> record) {
  const signing::Sha256Digest recordHash = signing::Sha256(record);
  std::array<uint8_t, 64> joined;
  std::copy(previous.begin(), previous.end(), joined.begin());
  std::copy(recordHash.begin(), recordHash.end(), joined.begin() + 32);
  return signing::Sha256(joined);
}

nlohmann::json CaptureRefusal(ErrorCode code, std::string_view detail) {
  const nlohmann::json entry = {{"specVersion", kSpecVersion},
                                {"data", ""},
                                {"hash", ""},
                                {"error", ErrorJson(code, detail)}};
  // The explicit array keeps the one-entry list a list; plain braces around a single JSON value
  // may copy it instead of wrapping it.
  return {{"biometrics", nlohmann::json::array({entry})}};
}

}  // namespace sbi::protocol
