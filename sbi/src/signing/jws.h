// Compact JSON Web Signatures (RFC 7515) with RS256 and the device's chain in x5c:
// base64url(header).base64url(payload).base64url(signature).
#pragma once

#include <string>
#include <string_view>

#include "signing/device_keys.h"

namespace sbi::signing {

class JwsSigner {
 public:
  explicit JwsSigner(const DeviceKeys& keys);
  // The compact JWS of `payload`; empty when the signature cannot be made.
  std::string Sign(std::string_view payload) const;

 private:
  const DeviceKeys& keys_;
  std::string header_;  // base64url of the header, the same for every signature
};

}  // namespace sbi::signing
