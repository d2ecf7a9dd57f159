// The device key and its certificate chain: read from the key folder's PEM files, or made for
// development when the folder has neither. The key never leaves memory; nothing is written.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sbi::signing {

inline constexpr char kKeyFileName[] = "device-key.pem";
inline constexpr char kCertificateFileName[] = "device-cert.pem";
inline constexpr int kDevelopmentKeyBits = 2048;

class DeviceKeys {
 public:
  // The folder's key and chain; with neither file present, a development key (RSA 2048) and a
  // self-signed certificate. Null, with `error` saying why, for a key file that is not a
  // regular file of the user's own with mode 0600 (or stricter), a file that does not parse,
  // a key that is not RSA of 2048 bits or more, or a first certificate the key does not match.
  static std::unique_ptr<DeviceKeys> Load(const std::string& folder, std::string& error);

  bool Development() const { return development_; }
  // base64 DER of the device certificate, then of the rest of its chain, as x5c lists them.
  const std::vector<std::string>& CertificateChain() const { return chain_; }
  // RSASSA-PKCS1-v1_5 with SHA-256 over `data`; empty when OpenSSL fails.
  std::vector<uint8_t> SignRs256(std::string_view data) const;

 private:
  struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, KeyFree> key_;
  std::vector<std::string> chain_;
  bool development_ = false;
};

}  // namespace sbi::signing
