// Reading a public key: the primary key and the subkeys that may sign.

#include <cstdint>
#include <optional>

#include "platform/crypto.hpp"
#include "platform/rsa_operands.hpp"
#include "text/hex.hpp"
#include "tools/openpgp.hpp"
#include "tools/openpgp_armor.hpp"
#include "tools/openpgp_bytes.hpp"
#include "tools/openpgp_packets.hpp"
#include "tools/openpgp_signature.hpp"

namespace velmo::openpgp {
namespace {

// Weaker keys are not taken; 16384 bits is the most either system's library takes.
constexpr std::size_t kMinimumModulusBits = 2048;
constexpr std::size_t kMaximumModulusBits = 16384;
// OpenSSL refuses larger public exponents with large moduli.
constexpr std::size_t kMaximumExponentBytes = 8;

struct KeyPacket {
  std::string_view body;  // the packet's body: what fingerprints and bindings cover
  PublicKey::Rsa rsa;
  std::string fingerprint;  // raw, 20 bytes
};

std::size_t bit_length(std::string_view number) {
  if (number.empty()) return 0;
  std::size_t bits = number.size() * 8;
  for (auto top = static_cast<unsigned char>(number.front()); (top & 0x80) == 0; top <<= 1) --bits;
  return bits;
}

// What a key packet's fingerprint and signatures over it hash: the body with a
// header of a fixed form, whatever form the packet came in.
void hash_key_packet(platform::Hasher& hasher, std::string_view body) {
  const char header[] = {'\x99', static_cast<char>(body.size() >> 8), static_cast<char>(body.size())};
  hasher.update(std::string_view(header, sizeof header));
  hasher.update(body);
}

// A v4 RSA key packet this checker takes; nothing for any other.
std::optional<KeyPacket> read_key_packet(std::string_view body) {
  ByteReader in(body);
  std::uint32_t version = in.number(1);
  in.number(4);  // creation time
  std::uint32_t algorithm = in.number(1);
  if (!in.ok() || version != 4 || (algorithm != 1 && algorithm != 3)) return std::nullopt;
  std::string_view modulus = platform::without_leading_zeros(in.integer());
  std::string_view exponent = platform::without_leading_zeros(in.integer());
  std::size_t modulus_bits = bit_length(modulus);
  if (!in.ok() || !in.at_end() || body.size() > 0xFFFF || modulus_bits < kMinimumModulusBits ||
      modulus_bits > kMaximumModulusBits || exponent.empty() || exponent.size() > kMaximumExponentBytes ||
      (exponent.back() & 1) == 0)
    return std::nullopt;

  platform::Hasher hasher(platform::HashKind::sha1);
  hash_key_packet(hasher, body);
  KeyPacket key{body, {}, hasher.finish()};
  if (key.fingerprint.size() != platform::digest_size(platform::HashKind::sha1)) return std::nullopt;
  key.rsa.key_id = key.fingerprint.substr(key.fingerprint.size() - 8);
  key.rsa.modulus = modulus;
  key.rsa.exponent = exponent;
  return key;
}

// What a valid binding signature of `subkey` to `primary` says.
struct Binding {
  std::uint32_t created = 0;
  bool signs = false;
};

// The binding of `subkey` to `primary` that `body` is, when it is a valid one with the
// time it was made. Revocations and expiry are not consulted: the key this program
// trusts is pinned into it and replaced with it. Nor is the subkey's back signature: it
// guards a key ring against a key claiming someone else's subkey, and here one key is
// all there is.
std::optional<Binding> binding_of(const KeyPacket& primary, const KeyPacket& subkey, std::string_view body) {
  auto read = read_signature(body);
  const auto* signature = std::get_if<Signature>(&read);
  if (signature == nullptr || signature->type != signature_type::kSubkeyBinding || !signature->created)
    return std::nullopt;
  platform::Hasher hasher(signature->hash);
  hash_key_packet(hasher, primary.body);
  hash_key_packet(hasher, subkey.body);
  if (!made_by(*signature, signed_digest(hasher, *signature), primary.rsa)) return std::nullopt;
  return Binding{*signature->created, signature->key_flags && (*signature->key_flags & kSignsData) != 0};
}

// A subkey signs when its newest binding says so: a newer one replaces what older
// ones said, whatever their order among the packets. Of bindings made in the same
// second, one that does not let it sign decides.
class NewestBinding {
 public:
  void take(const Binding& binding) {
    if (!bound_ || binding.created > newest_.created) {
      newest_ = binding;
    } else if (binding.created == newest_.created) {
      newest_.signs = newest_.signs && binding.signs;
    }
    bound_ = true;
  }
  bool signs() const { return bound_ && newest_.signs; }

 private:
  bool bound_ = false;
  Binding newest_;
};

}  // namespace

// The primary key's self-signatures are not checked: they name its owner and its
// preferences, which this program neither shows nor uses; trust comes from pinning.
std::optional<PublicKey> read_public_key(std::string_view text) {
  auto bytes = binary_form(text, "PUBLIC KEY BLOCK");
  auto packets = bytes ? read_packets(*bytes) : std::nullopt;
  if (!packets || packets->empty() || packets->front().tag != tag::kPublicKey) return std::nullopt;
  auto primary = read_key_packet(packets->front().body);
  if (!primary) return std::nullopt;

  PublicKey key;
  key.fingerprint = encode_hex(primary->fingerprint, HexLetters::upper);
  key.signing_keys.push_back(primary->rsa);
  // The subkey that the signatures met now belong to, and its newest binding so far.
  std::optional<KeyPacket> subkey;
  NewestBinding newest;
  auto take_subkey = [&] {
    if (subkey && newest.signs()) key.signing_keys.push_back(subkey->rsa);
  };
  for (std::size_t i = 1; i < packets->size(); ++i) {
    const Packet& packet = (*packets)[i];
    switch (packet.tag) {
      case tag::kPublicSubkey:
        take_subkey();
        subkey = read_key_packet(packet.body);
        newest = {};
        break;
      case tag::kSignature:
        if (!subkey) break;
        if (auto binding = binding_of(*primary, *subkey, packet.body)) newest.take(*binding);
        break;
      case tag::kUserId:
      case tag::kUserAttribute:
      case tag::kTrust:
      case tag::kMarker:
        break;
      default:  // a second key, secret key material, or anything else that has no place here
        return std::nullopt;
    }
  }
  take_subkey();
  return key;
}

}  // namespace velmo::openpgp
