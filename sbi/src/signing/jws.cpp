// The header is made once; each signature covers "header.payload" in their base64url forms.
#include "signing/jws.h"

#include <nlohmann/json.hpp>

#include "signing/digest.h"

namespace sbi::signing {

JwsSigner::JwsSigner(const DeviceKeys& keys) : keys_(keys) {
  const nlohmann::json header = {
      {"alg", "RS256"}, {"typ", "JWT"}, {"x5c", keys.CertificateChain()}};
  header_ = Base64Url(header.dump());
}

std::string JwsSigner::Sign(std::string_view payload) const {
  std::string compact = header_ + "." + Base64Url(payload);
  const std::vector<uint8_t> signature = keys_.SignRs256(compact);
  if (signature.empty()) return {};
  return compact + "." + Base64Url(signature);
}

}  // namespace sbi::signing
