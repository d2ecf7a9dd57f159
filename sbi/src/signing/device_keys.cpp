// Reading the provider's key and chain, or making the development pair, with OpenSSL 3.
#include "signing/device_keys.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "signing/digest.h"

namespace sbi::signing {

namespace {

// 365 * 24 * 3600 = 31,536,000 seconds, counted from the moment the certificate is made.
constexpr long kDevelopmentValiditySeconds = 365L * 24 * 3600;
constexpr size_t kMostPemBytes = 256 * 1024;  // a key or a chain of a few certificates

// Lets unique_ptr free OpenSSL's objects, so the early returns in Load need no cleanup of their
// own.
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Certificate = std::unique_ptr<X509, X509Free>;

// Only ENOENT counts as absent. Any other failure, such as a folder that may not be searched,
// reads as present, so Load reports an error instead of quietly making a development key. lstat
// also counts a dangling symbolic link as present.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// A PEM file's text; the key file only when it is the user's own and nobody else may read it.
// The descriptor's own status is examined, so the file looked at is the file read.
bool ReadPem(const std::string& path, bool secret, std::string& text, std::string& error) {
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<size_t>(info.st_size) <= kMostPemBytes;
  if (!ok) error = path + ": not a regular file of a key's or certificate's size";
  // The mask covers every permission bit of group and others: 0600 and 0400 pass, while 0640
  // leaves 040 and is refused.
  if (ok && secret && (info.st_uid != geteuid() || (info.st_mode & 077) != 0)) {
    error = path + ": refused: the key file must be the user's own with mode 0600";
    ok = false;
  }
  if (ok) {
    text.resize(static_cast<size_t>(info.st_size));
    // A short read counts as a failure, so a file that shrank after fstat is not taken for a whole
    // one.
    ok = read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!ok) error = path + ": cannot be read";
  }
  close(fd);
  return ok;
}

// With a null pointer given, i2d_X509 allocates the buffer itself, so it has to go back through
// OPENSSL_free. The result is the plain base64 of the DER bytes, without PEM's header lines.
std::string DerBase64(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) return {};
  std::string text = Base64({der, static_cast<size_t>(length)});
  OPENSSL_free(der);
  return text;
}

Certificate SelfSigned(EVP_PKEY* key) {
  Certificate certificate(X509_new());
  if (!certificate) return nullptr;
  X509* x = certificate.get();
  uint8_t serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;  // a positive number
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  // Each step runs only if those before it succeeded. X509_set_version counts from zero, so 2
  // means version 3. The issuer is copied from the subject, which must be filled by then, and
  // signing comes last because the signature covers all the other fields.
  const bool ok =
      number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x)) && X509_set_version(x, 2) &&
      X509_gmtime_adj(X509_getm_notBefore(x), 0) &&
      X509_gmtime_adj(X509_getm_notAfter(x), kDevelopmentValiditySeconds) &&
      X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "O", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("Halvern"), -1, -1, 0) &&
      X509_NAME_add_entry_by_txt(
          X509_get_subject_name(x), "CN", MBSTRING_ASC,
          reinterpret_cast<const unsigned char*>("talsbi development device"), -1, -1, 0) &&
      X509_set_issuer_name(x, X509_get_subject_name(x)) && X509_set_pubkey(x, key) &&
      X509_sign(x, key, EVP_sha256()) > 0;
  // BN_to_ASN1_INTEGER copied the number, so it is freed here on success and failure alike;
  // BN_free accepts null.
  BN_free(number);
  return ok ? std::move(certificate) : nullptr;
}

}  // namespace

// Ends in one of three ways: a development pair when neither file exists, the provider's key and
// chain when both are good, or null with `error` set.
std::unique_ptr<DeviceKeys> DeviceKeys::Load(const std::string& folder, std::string& error) {
  const std::string keyPath = folder + "/" + kKeyFileName;
  const std::string certificatePath = folder + "/" + kCertificateFileName;
  auto keys = std::unique_ptr<DeviceKeys>(new DeviceKeys);
  const bool hasKey = Exists(keyPath), hasCertificate = Exists(certificatePath);

  if (!hasKey && !hasCertificate) {
    // The pair lives only in memory: this branch writes nothing to the folder, so each Load
    // without files makes a new key and certificate.
    keys->key_.reset(EVP_RSA_gen(kDevelopmentKeyBits));
    Certificate certificate = keys->key_ ? SelfSigned(keys->key_.get()) : nullptr;
    if (!certificate) {
      error = "cannot make a development key";
      return nullptr;
    }
    keys->chain_.push_back(DerBase64(certificate.get()));
    keys->development_ = true;
    return keys;
  }
  // A lone file is an error and not a reason to fall back to the development pair, which would
  // hide a half-finished installation.
  if (!hasKey || !hasCertificate) {
    error = folder + ": " + kKeyFileName + " and " + kCertificateFileName + " go together";
    return nullptr;
  }

  std::string pem;
  if (!ReadPem(keyPath, true, pem, error)) {
    // Wiped on failure too, since a short read may have left part of the key in the buffer.
    OPENSSL_cleanse(pem.data(), pem.size());
    return nullptr;
  }
  {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // No pass phrase is asked for: a service has nobody to ask, and OpenSSL's own prompt
    // would wait on the terminal.
    pem_password_cb* noPassPhrase = [](char*, int, int, void*) { return -1; };
    keys->key_.reset(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassPhrase, nullptr)
                         : nullptr);
  }
  // The parsed key no longer needs the text, so it is wiped before any of the checks below can
  // return.
  OPENSSL_cleanse(pem.data(), pem.size());
  if (!keys->key_) {
    error = keyPath + ": not a PEM private key (or one with a pass phrase)";
    return nullptr;
  }
  // The constant that sets the development key's size is also the least accepted for a provider's
  // key.
  if (EVP_PKEY_get_base_id(keys->key_.get()) != EVP_PKEY_RSA ||
      EVP_PKEY_get_bits(keys->key_.get()) < kDevelopmentKeyBits) {
    error = keyPath + ": RS256 signing needs an RSA key of 2048 bits or more";
    return nullptr;
  }

  if (!ReadPem(certificatePath, false, pem, error)) return nullptr;
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // Reads one certificate per pass and keeps the file's order. If the BIO could not be made the
  // loop never runs, and the empty chain is reported below.
  while (bio) {
    Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) break;
    // Checked for the first certificate only: it must hold the public half of the device key,
    // while those after it belong to other keys.
    if (keys->chain_.empty() && X509_check_private_key(certificate.get(), keys->key_.get()) != 1) {
      error = certificatePath + ": its first certificate is not the device key's";
      return nullptr;
    }
    keys->chain_.push_back(DerBase64(certificate.get()));
  }
  if (keys->chain_.empty()) {
    error = certificatePath + ": no PEM certificate in it";
    return nullptr;
  }
  return keys;
}

// RSA keys get PKCS #1 v1.5 padding by default, which with SHA-256 is RS256. The buffer starts at
// the key's largest signature size, 256 bytes for 2048 bits, and is then cut to the length
// written. An empty vector means failure. The context is made anew for each call, so calls share
// no digest state.
std::vector<uint8_t> DeviceKeys::SignRs256(std::string_view data) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::vector<uint8_t> signature(static_cast<size_t>(EVP_PKEY_get_size(key_.get())));
  size_t length = signature.size();
  const bool ok =
      context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_.get()) == 1 &&
      EVP_DigestSign(context, signature.data(), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) return {};
  signature.resize(length);
  return signature;
}

}  // namespace sbi::signing
