#include "tools/openpgp_signature.hpp"

#include "tools/openpgp_bytes.hpp"
#include "tools/openpgp_packets.hpp"

namespace velmo::openpgp {
namespace {

namespace subpacket {
constexpr int kCreationTime = 2;
constexpr int kKeyExpirationTime = 9;
constexpr int kPreferredCiphers = 11;
constexpr int kSignerKeyId = 16;
constexpr int kPreferredHashes = 21;
constexpr int kPreferredCompression = 22;
constexpr int kKeyServerPreferences = 23;
constexpr int kPrimaryUserId = 25;
constexpr int kKeyFlags = 27;
constexpr int kFeatures = 30;
constexpr int kSignerFingerprint = 33;
}  // namespace subpacket

// Subpackets a critical mark may sit on without changing whether the signature holds
// here: times of creation and of the key's expiry (a pinned key is trusted until the
// program that pins it is replaced), preferences, and what names or selects the key.
// A critical signature expiry, revocation key, notation or policy is not understood.
bool understood(int type) {
  switch (type) {
    case subpacket::kCreationTime:
    case subpacket::kKeyExpirationTime:
    case subpacket::kPreferredCiphers:
    case subpacket::kSignerKeyId:
    case subpacket::kPreferredHashes:
    case subpacket::kPreferredCompression:
    case subpacket::kKeyServerPreferences:
    case subpacket::kPrimaryUserId:
    case subpacket::kKeyFlags:
    case subpacket::kFeatures:
    case subpacket::kSignerFingerprint:
      return true;
    default:
      return false;
  }
}

constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kV4FingerprintSize = 20;

// Takes what `area` says; false when one of its subpackets is malformed. A critical
// mark counts in the hashed area only: anyone may add to the unhashed one.
bool take_subpackets(std::string_view area, bool hashed, Signature& signature, bool& understood_all) {
  auto subpackets = read_subpackets(area);
  if (!subpackets) return false;
  for (const auto& sub : *subpackets) {
    if (hashed && sub.critical && !understood(sub.type)) understood_all = false;
    switch (sub.type) {
      case subpacket::kSignerKeyId:
        if (sub.value.size() != kKeyIdSize) return false;
        if (signature.signer_key_id.empty()) signature.signer_key_id = sub.value;
        break;
      case subpacket::kSignerFingerprint:
        if (sub.value.empty()) return false;
        if (sub.value.front() == 4 && sub.value.size() == 1 + kV4FingerprintSize &&
            signature.signer_fingerprint.empty())
          signature.signer_fingerprint = sub.value.substr(1);
        break;
      case subpacket::kCreationTime:
        if (hashed && sub.value.size() == 4) signature.created = ByteReader(sub.value).number(4);
        break;
      case subpacket::kKeyFlags:
        if (hashed) signature.key_flags = sub.value.empty() ? 0 : static_cast<std::uint8_t>(sub.value.front());
        break;
      default:
        break;
    }
  }
  return true;
}

std::optional<platform::HashKind> hash_kind(std::uint32_t algorithm) {
  switch (algorithm) {
    case 8:
      return platform::HashKind::sha256;
    case 10:
      return platform::HashKind::sha512;
    default:
      return std::nullopt;
  }
}

// RSA (encrypt or sign) and RSA sign-only.
bool is_rsa(std::uint32_t algorithm) { return algorithm == 1 || algorithm == 3; }

std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

}  // namespace

std::variant<Signature, Verdict> read_signature(std::string_view body) {
  ByteReader in(body);
  std::uint32_t version = in.number(1);
  if (!in.ok()) return Verdict::malformed;
  if (version != 4) return Verdict::unsupported;
  Signature signature;
  signature.type = static_cast<int>(in.number(1));
  std::uint32_t key_algorithm = in.number(1);
  std::uint32_t hash_algorithm = in.number(1);
  std::string_view hashed = in.take(in.number(2));
  std::string_view unhashed = in.take(in.number(2));
  signature.left16 = in.take(2);
  if (!in.ok()) return Verdict::malformed;
  signature.hashed_part = body.substr(0, 6 + hashed.size());

  bool understood_all = true;
  if (!take_subpackets(hashed, true, signature, understood_all) ||
      !take_subpackets(unhashed, false, signature, understood_all))
    return Verdict::malformed;
  // Other algorithms lay out their values differently: past here nothing can be read.
  if (!is_rsa(key_algorithm)) return Verdict::unsupported;
  signature.value = in.integer();
  if (!in.ok() || !in.at_end() || signature.value.empty()) return Verdict::malformed;

  auto hash = hash_kind(hash_algorithm);
  if (!hash || !understood_all) return Verdict::unsupported;
  signature.hash = *hash;
  return signature;
}

bool names_key(const Signature& signature, const PublicKey::Rsa& key) {
  if (signature.signer_fingerprint.empty() && signature.signer_key_id.empty()) return true;
  // A key id is the last 8 bytes of the fingerprint.
  return signature.signer_key_id == key.key_id ||
         (!signature.signer_fingerprint.empty() && signature.signer_fingerprint.ends_with(key.key_id));
}

std::string signed_digest(platform::Hasher& hasher, const Signature& signature) {
  hasher.update(signature.hashed_part);
  hasher.update("\x04\xff");
  hasher.update(big_endian(static_cast<std::uint32_t>(signature.hashed_part.size())));
  return hasher.finish();
}

bool made_by(const Signature& signature, std::string_view digest, const PublicKey::Rsa& key) {
  // The two bytes only spare the RSA work on a signature of other content; RSA decides.
  if (!digest.starts_with(signature.left16)) return false;
  return platform::rsa_pkcs1_verify(signature.hash, digest, key.modulus, key.exponent, signature.value);
}

}  // namespace velmo::openpgp
