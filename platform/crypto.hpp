#pragma once
// Hashes and RSA signature checks from the system's cryptography (OpenSSL's libcrypto
// on Linux, CNG on Windows). Safe on any thread; a Hasher is used by one thread at a time.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velmo::platform {

// SHA-1 only names OpenPGP keys (their fingerprints); it proves nothing else.
enum class HashKind { sha1, sha256, sha512 };

// The length in bytes of a digest of `kind`.
constexpr std::size_t digest_size(HashKind kind) noexcept {
  switch (kind) {
    case HashKind::sha1:
      return 20;
    case HashKind::sha256:
      return 32;
    case HashKind::sha512:
      return 64;
  }
  return 0;
}

class Hasher {
 public:
  explicit Hasher(HashKind kind);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void update(std::string_view bytes);
  // The raw digest; the hasher is spent afterwards. Empty when the system's library
  // failed (or the hasher was spent), which matches no digest.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The raw digest of `bytes`; empty when the system's library failed.
std::string digest(HashKind kind, std::string_view bytes);

// Whether `signature` is a valid RSASSA-PKCS1-v1_5 signature of the raw `digest`
// (made with `kind`) under the public key (modulus, exponent), all big-endian
// unsigned integers; a signature shorter than the modulus counts as zero-padded on
// the left, as OpenPGP stores it. Any malformed input answers false. Never throws.
bool rsa_pkcs1_verify(HashKind kind, std::string_view digest, std::string_view modulus, std::string_view exponent,
                      std::string_view signature) noexcept;

}  // namespace velmo::platform
