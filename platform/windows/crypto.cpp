/*
 * Computes SHA digests and checks RSA PKCS #1 signatures through CNG. A Hasher runs from creation
 * through update to finish; a failure on the way drops its hash handle, so errors surface only at
 * finish, as an empty string. Verification turns the prepared operands into a CNG key, and a
 * failed step there gives false. The provider handles are shared by all calls, while hash and key
 * handles belong to one object or call.
 */
#include "platform/crypto.hpp"

#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <cstring>
#include <memory>

#include "platform/rsa_operands.hpp"

namespace velmo::platform {
namespace {

// An algorithm of CNG, opened once for the whole program: opening is costly.
class AlgorithmProvider {
 public:
  explicit AlgorithmProvider(const wchar_t* algorithm) {
    // A failed open leaves null, which the callers of hash_provider and rsa_provider test before
    // use.
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, 0))) handle_ = nullptr;
  }
  // A copy would close the same handle twice.
  AlgorithmProvider(const AlgorithmProvider&) = delete;
  AlgorithmProvider& operator=(const AlgorithmProvider&) = delete;
  ~AlgorithmProvider() {
    if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// PKCS #1 padding names its hash by text, so verification needs this name and not a provider
// handle.
const wchar_t* algorithm_name(HashKind kind) {
  switch (kind) {
    case HashKind::sha1:
      return BCRYPT_SHA1_ALGORITHM;
    case HashKind::sha256:
      return BCRYPT_SHA256_ALGORITHM;
    case HashKind::sha512:
      return BCRYPT_SHA512_ALGORITHM;
  }
  return nullptr;
}

// The first call opens all three providers, whichever kind is asked for; the language makes that
// initialisation happen once even with several threads.
BCRYPT_ALG_HANDLE hash_provider(HashKind kind) {
  static const AlgorithmProvider sha1(BCRYPT_SHA1_ALGORITHM);
  static const AlgorithmProvider sha256(BCRYPT_SHA256_ALGORITHM);
  static const AlgorithmProvider sha512(BCRYPT_SHA512_ALGORITHM);
  switch (kind) {
    case HashKind::sha1:
      return sha1.get();
    case HashKind::sha256:
      return sha256.get();
    case HashKind::sha512:
      return sha512.get();
  }
  return nullptr;
}

BCRYPT_ALG_HANDLE rsa_provider() {
  static const AlgorithmProvider rsa(BCRYPT_RSA_ALGORITHM);
  return rsa.get();
}

struct HashDestroy {
  void operator()(BCRYPT_HASH_HANDLE hash) const noexcept { BCryptDestroyHash(hash); }
};
using HashHandle = std::unique_ptr<void, HashDestroy>;

struct KeyDestroy {
  void operator()(BCRYPT_KEY_HANDLE key) const noexcept { BCryptDestroyKey(key); }
};
using KeyHandle = std::unique_ptr<void, KeyDestroy>;

// CNG takes its input through non-const pointers, though it only reads it.
PUCHAR input_bytes(std::string_view bytes) { return reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())); }

// Counts the bits from the highest set one: the bytes 01 00 01 give 24 - 7 = 17. The number must
// not be empty and its first byte must not be zero, or the loop would find no set bit to stop at.
ULONG bit_length(std::string_view number) {
  ULONG bits = static_cast<ULONG>(number.size()) * 8;
  for (auto top = static_cast<unsigned char>(number.front()); (top & 0x80) == 0; top <<= 1) --bits;
  return bits;
}

// The blob is the header, then the exponent, then the modulus, with no gaps; CNG finds the parts
// by the lengths in the header. Returns null when the provider or the import fails.
KeyHandle rsa_public_key(std::string_view modulus, std::string_view exponent) {
  BCRYPT_RSAKEY_BLOB header{};
  header.Magic = BCRYPT_RSAPUBLIC_MAGIC;
  header.BitLength = bit_length(modulus);
  header.cbPublicExp = static_cast<ULONG>(exponent.size());
  header.cbModulus = static_cast<ULONG>(modulus.size());
  std::string blob(sizeof header, '\0');
  std::memcpy(blob.data(), &header, sizeof header);
  blob.append(exponent);
  blob.append(modulus);
  BCRYPT_KEY_HANDLE key = nullptr;
  if (rsa_provider() == nullptr ||
      !BCRYPT_SUCCESS(BCryptImportKeyPair(rsa_provider(), nullptr, BCRYPT_RSAPUBLIC_BLOB, &key, input_bytes(blob),
                                          static_cast<ULONG>(blob.size()), 0)))
    return nullptr;
  return KeyHandle(key);
}

}  // namespace

struct Hasher::State {
  // Kept because finish needs the digest's size after the handle is gone.
  HashKind kind;
  HashHandle hash;
};

Hasher::Hasher(HashKind kind) : state_(std::make_unique<State>()) {
  state_->kind = kind;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // On failure the handle stays empty, which update and finish take as the sign of an error.
  if (hash_provider(kind) != nullptr &&
      BCRYPT_SUCCESS(BCryptCreateHash(hash_provider(kind), &hash, nullptr, 0, nullptr, 0, 0)))
    state_->hash.reset(hash);
}

Hasher::~Hasher() = default;

void Hasher::update(std::string_view bytes) {
  // CNG counts in ULONG: a larger input goes in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  while (state_->hash && !bytes.empty()) {
    std::string_view piece = bytes.substr(0, kPiece);
    // One failed piece spoils the digest, so the handle goes: the loop ends, later updates do
    // nothing and finish returns an empty string.
    if (!BCRYPT_SUCCESS(BCryptHashData(state_->hash.get(), input_bytes(piece), static_cast<ULONG>(piece.size()), 0)))
      state_->hash.reset();
    bytes.remove_prefix(piece.size());
  }
}

std::string Hasher::finish() {
  // Taking the handle out ends the hasher's use: it is destroyed on return, and a second finish
  // gives an empty string.
  HashHandle hash = std::move(state_->hash);
  std::string value(digest_size(state_->kind), '\0');
  if (!hash || !BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), reinterpret_cast<PUCHAR>(value.data()),
                                                static_cast<ULONG>(value.size()), 0)))
    return {};
  return value;
}

std::string digest(HashKind kind, std::string_view bytes) {
  Hasher hasher(kind);
  hasher.update(bytes);
  return hasher.finish();
}

bool rsa_pkcs1_verify(HashKind kind, std::string_view digest, std::string_view modulus, std::string_view exponent,
                      std::string_view signature) noexcept {
  auto operands = rsa_operands(modulus, exponent, signature);
  // The digest's length is checked against its kind before any key is built.
  if (!operands || digest.size() != digest_size(kind)) return false;
  KeyHandle key = rsa_public_key(operands->modulus, operands->exponent);
  if (!key) return false;
  // The signature holds the hash's identity beside the digest, so a signature made with another
  // hash kind does not verify.
  BCRYPT_PKCS1_PADDING_INFO padding{algorithm_name(kind)};
  return BCRYPT_SUCCESS(BCryptVerifySignature(key.get(), &padding, input_bytes(digest),
                                              static_cast<ULONG>(digest.size()), input_bytes(operands->signature),
                                              static_cast<ULONG>(operands->signature.size()), BCRYPT_PAD_PKCS1));
}

}  // namespace velmo::platform
