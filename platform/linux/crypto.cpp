/*
 * Computes message digests and checks RSA PKCS#1 v1.5 signatures with OpenSSL, reporting failure
 * through return values: an empty digest or false. A Hasher holds one digest context; a failing
 * step drops it, so later updates do nothing and finish answers an empty string. Verification
 * takes a digest the caller already computed, builds a public key from raw numbers and asks
 * OpenSSL for the verdict. The OpenSSL objects made on the way sit in owning pointers, so early
 * returns free them.
 */
#include "platform/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

#include "platform/rsa_operands.hpp"

namespace velmo::platform {
namespace {

// The free function is a template argument, so the deleter has no state and one template serves
// all the OpenSSL types below.
template <auto Free>
struct OpensslFree {
  template <class T>
  void operator()(T* pointer) const noexcept {
    Free(pointer);
  }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, OpensslFree<EVP_MD_CTX_free>>;
using BigNumber = std::unique_ptr<BIGNUM, OpensslFree<BN_free>>;
using ParameterBuilder = std::unique_ptr<OSSL_PARAM_BLD, OpensslFree<OSSL_PARAM_BLD_free>>;
using Parameters = std::unique_ptr<OSSL_PARAM, OpensslFree<OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, OpensslFree<EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, OpensslFree<EVP_PKEY_free>>;

// OpenSSL keeps failures in a queue of the calling thread, which the HTTPS client on
// the same thread reads too: whatever a check leaves there is dropped.
struct ErrorQueueClearer {
  ErrorQueueClearer() = default;
  ErrorQueueClearer(const ErrorQueueClearer&) = delete;
  ErrorQueueClearer& operator=(const ErrorQueueClearer&) = delete;
  ~ErrorQueueClearer() { ERR_clear_error(); }
};

const EVP_MD* message_digest(HashKind kind) {
  switch (kind) {
    case HashKind::sha1:
      return EVP_sha1();
    case HashKind::sha256:
      return EVP_sha256();
    case HashKind::sha512:
      return EVP_sha512();
  }
  // Reached only by a value outside the enumeration.
  return nullptr;
}

// Reads the bytes as an unsigned big-endian number: 01 00 01 becomes 65537. The result is null
// when OpenSSL cannot allocate it.
BigNumber big_number(std::string_view bytes) {
  return BigNumber(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

Key rsa_public_key(std::string_view modulus, std::string_view exponent) {
  BigNumber n = big_number(modulus);
  BigNumber e = big_number(exponent);
  ParameterBuilder builder(OSSL_PARAM_BLD_new());
  if (!n || !e || !builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
    return nullptr;
  Parameters parameters(OSSL_PARAM_BLD_to_param(builder.get()));
  KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!parameters || !context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()) != 1) return nullptr;
  return Key(key);
}

}  // namespace

struct Hasher::State {
  DigestContext context;
};

Hasher::Hasher(HashKind kind) : state_(std::make_unique<State>()) {
  state_->context.reset(EVP_MD_CTX_new());
  if (state_->context && EVP_DigestInit_ex(state_->context.get(), message_digest(kind), nullptr) != 1)
    state_->context.reset();
  ERR_clear_error();
}

Hasher::~Hasher() = default;

void Hasher::update(std::string_view bytes) {
  if (state_->context && EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1)
    state_->context.reset();
}

// Moving the context out ends the hasher: a second call, or an update after this one, finds no
// context. An empty string thus means failure, since even the hash of no bytes has a full-length
// value.
std::string Hasher::finish() {
  DigestContext context = std::move(state_->context);
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || EVP_DigestFinal_ex(context.get(), value, &length) != 1) {
    ERR_clear_error();
    return {};
  }
  return std::string(reinterpret_cast<const char*>(value), length);
}

std::string digest(HashKind kind, std::string_view bytes) {
  Hasher hasher(kind);
  hasher.update(bytes);
  return hasher.finish();
}

bool rsa_pkcs1_verify(HashKind kind, std::string_view digest, std::string_view modulus, std::string_view exponent,
                      std::string_view signature) noexcept {
  // Declared first, so it is destroyed last, after the OpenSSL objects below, on every return
  // path.
  const ErrorQueueClearer clear_errors;
  auto operands = rsa_operands(modulus, exponent, signature);
  if (!operands || digest.size() != digest_size(kind)) return false;
  Key key = rsa_public_key(operands->modulus, operands->exponent);
  if (!key) return false;
  KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  // The digest kind is passed on because PKCS#1 v1.5 padding names the hash algorithm: a signature
  // made for another kind does not match.
  if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), message_digest(kind)) != 1)
    return false;
  // Only 1 is a match; 0 means a wrong signature and a negative value an error, and both answer
  // false.
  return EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(operands->signature.data()),
                         operands->signature.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                         digest.size()) == 1;
}

}  // namespace velmo::platform
