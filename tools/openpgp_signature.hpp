#pragma once
// One v4 signature packet, read and checked against a key. Pure apart from the
// platform's hash and RSA primitives; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/crypto.hpp"
#include "tools/openpgp.hpp"

namespace velmo::openpgp {

namespace signature_type {
inline constexpr int kBinaryDocument = 0x00;
inline constexpr int kTextDocument = 0x01;
inline constexpr int kSubkeyBinding = 0x18;
}  // namespace signature_type

// The key flag of a key that may sign data.
inline constexpr std::uint8_t kSignsData = 0x02;

// What checking needs of a signature; the views point into the packet's body.
struct Signature {
  int type = 0;
  platform::HashKind hash = platform::HashKind::sha256;
  std::string_view hashed_part;           // version through the hashed subpackets: what the trailer covers
  std::string_view signer_key_id;         // 8 bytes, or empty
  std::string_view signer_fingerprint;    // a v4 key's 20 bytes, or empty
  std::optional<std::uint8_t> key_flags;  // from the hashed area only: the unhashed one is not signed
  std::optional<std::uint32_t> created;   // seconds since 1970, from the hashed area only
  std::string_view left16;                // the digest's first two bytes
  std::string_view value;                 // the RSA signature, a big-endian integer
};

// The signature in a packet's body, or why it cannot be checked (malformed or
// unsupported: not v4, not RSA, a hash other than SHA-256 and SHA-512, or a critical
// subpacket this reader does not know).
std::variant<Signature, Verdict> read_signature(std::string_view body);

// Whether the signature names `key` as its maker; one that names no key names any.
bool names_key(const Signature& signature, const PublicKey::Rsa& key);

// The digest the signature covers; `hasher` (of signature.hash) has taken the signed
// content already and is spent afterwards.
std::string signed_digest(platform::Hasher& hasher, const Signature& signature);

// Whether `key` made `signature` over content whose signed_digest is `digest`.
bool made_by(const Signature& signature, std::string_view digest, const PublicKey::Rsa& key);

}  // namespace velmo::openpgp
