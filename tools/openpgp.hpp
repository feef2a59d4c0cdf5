#pragma once
// OpenPGP (RFC 4880) as far as checking a release's detached signature needs: v4 RSA
// public keys and v4 RSA signatures of binary or text documents over SHA-256 or
// SHA-512. Untrusted input is parsed without exceptions; every failure is a value.
// Pure apart from the platform's hash and RSA primitives; safe on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::openpgp {

struct PublicKey {
  std::string fingerprint;  // 40 upper-case hex digits of the primary key
  struct Rsa {
    std::string key_id;             // the last 8 bytes of its fingerprint, raw
    std::string modulus, exponent;  // big-endian, without leading zero bytes
  };
  // The primary key, then each subkey whose newest valid binding signature of the
  // primary key (by the time it was made) lets it sign.
  std::vector<Rsa> signing_keys;
};

// A key from its ASCII-armoured or binary form; nothing when it holds no usable
// v4 RSA primary key (2048 to 16384 bits), or holds more than one key or packets
// that have no place in a public key.
std::optional<PublicKey> read_public_key(std::string_view text);

enum class Verdict {
  good,         // made by `key` over exactly `data`
  bad,          // well formed, but not a signature of `data` by `key`
  unknown_key,  // made by another key
  malformed,    // not an OpenPGP signature (armour, packets, lengths)
  unsupported,  // a version, algorithm or hash this checker does not take
};

// Checks a detached signature (armoured or binary) of `data`. Any one good
// signature packet in `signature` makes the answer good; otherwise the answer of
// the packet that came closest (bad, then unknown_key, then unsupported). A
// signature of a type other than a binary or text document is bad.
Verdict verify_detached(std::string_view data, std::string_view signature, const PublicKey& key);

// The key in `text` when its primary key has `fingerprint` (40 upper-case hex digits).
std::optional<PublicKey> read_pinned_key(std::string_view text, std::string_view fingerprint);

// yt-dlp's release signing key, built into the program; its fingerprint is checked
// when it is first read, and a mismatch ends the program. The only key a shipped
// program trusts: nothing at run time adds or changes a key.
const PublicKey& ytdlp_signing_key();

}  // namespace velmo::openpgp
