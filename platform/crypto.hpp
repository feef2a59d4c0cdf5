#pragma once
// Hashes and RSA signature checks from the system's cryptography (OpenSSL's libcrypto
// on Linux, CNG on Windows). Safe on any thread; a Hasher is used by one thread at a time.

#include <memory>
#include <string>
#include <string_view>

namespace velmo::platform {

enum class HashKind { sha256, sha512 };

class Hasher {
 public:
  explicit Hasher(HashKind kind);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void update(std::string_view bytes);
  // The raw digest; the hasher is spent afterwards.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The raw digest of `bytes`.
std::string digest(HashKind kind, std::string_view bytes);

// Whether `signature` is a valid RSASSA-PKCS1-v1_5 signature of the raw `digest`
// (made with `kind`) under the public key (modulus, exponent), both big-endian
// unsigned integers. Any malformed input answers false. Never throws.
bool rsa_pkcs1_verify(HashKind kind, std::string_view digest, std::string_view modulus, std::string_view exponent,
                      std::string_view signature) noexcept;

}  // namespace velmo::platform
