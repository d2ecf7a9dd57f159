// The error codes of the device service: the standard's own, and this device's in the 5xx
// range the standard leaves to providers. Every answer carries one as {errorCode, errorInfo}.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace sbi::protocol {

enum class ErrorCode : int {
  kSuccess = 0,
  kNoBiometricObject = 101,  // nobody in front of the camera until the timeout
  kTooManyBiometrics = 109,  // more eyes asked for than the device has
  kBusy = 111,
  kBadTransactionId = 112,
  kNoDevice = 202,          // no camera connected
  kMalformedRequest = 501,  // the body is not a JSON object
  kBadField = 502,          // a field of the wrong kind or value
  kNotSupported = 503,      // authentication capture: this is a registration device
  kCameraFailed = 504,      // the camera stopped answering during a capture or stream
  kSigningFailed = 505,
};

struct ErrorText {
  ErrorCode code;
  const char* info;
};

inline constexpr ErrorText kErrorTexts[] = {
    {ErrorCode::kSuccess, "Success"},
    {ErrorCode::kNoBiometricObject, "Unable to detect a biometric object"},
    {ErrorCode::kTooManyBiometrics, "Requested number of biometric (Finger/IRIS) not supported"},
    {ErrorCode::kBusy, "Device is Busy"},
    {ErrorCode::kBadTransactionId, "Invalid Transaction ID"},
    {ErrorCode::kNoDevice, "No device connected"},
    {ErrorCode::kMalformedRequest, "Malformed request"},
    {ErrorCode::kBadField, "Invalid request field"},
    {ErrorCode::kNotSupported,
     "Authentication capture is not supported by this registration device"},
    {ErrorCode::kCameraFailed, "The camera failed during the capture"},
    {ErrorCode::kSigningFailed, "The answer could not be signed"},
};

// {"errorCode": "<code>", "errorInfo": "<text>[: detail]"}.
nlohmann::json ErrorJson(ErrorCode code, std::string_view detail = {});

}  // namespace sbi::protocol
