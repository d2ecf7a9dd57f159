// The byte encodings and the hash the service's answers are made of: base64 (certificates in
// a JWS header), base64url without padding (JWS parts, records), SHA-256 and hexadecimal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sbi::signing {

using Sha256Digest = std::array<uint8_t, 32>;

std::string Base64(std::span<const uint8_t> bytes);
std::string Base64Url(std::span<const uint8_t> bytes);
inline std::string Base64Url(std::string_view text) {
  return Base64Url({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

Sha256Digest Sha256(std::span<const uint8_t> bytes);

std::string UpperHex(std::span<const uint8_t> bytes);
// The 32 bytes that 64 hexadecimal digits (either case) spell; nothing for any other text.
std::optional<Sha256Digest> DigestFromHex(std::string_view hex);

}  // namespace sbi::signing
