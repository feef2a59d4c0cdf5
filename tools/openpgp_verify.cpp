// Checking a detached signature of a document.

#include "platform/crypto.hpp"
#include "tools/openpgp.hpp"
#include "tools/openpgp_armor.hpp"
#include "tools/openpgp_packets.hpp"
#include "tools/openpgp_signature.hpp"

namespace velmo::openpgp {
namespace {

// A text document is signed with its line ends as CR LF, whatever they are in the file.
void hash_canonical_text(platform::Hasher& hasher, std::string_view text) {
  // `start` marks the first byte not yet hashed. For "a\nb\r\nc" the loop hashes "a" and CR LF at
  // the bare newline, passes over the newline that has its CR, and leaves "b\r\nc" to the last
  // update.
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    if (at > 0 && text[at - 1] == '\r') continue;
    hasher.update(text.substr(start, at - start));
    hasher.update("\r\n");
    start = at + 1;
  }
  hasher.update(text.substr(start));
}

Verdict check_signature(std::string_view data, std::string_view body, const PublicKey& key) {
  auto read = read_signature(body);
  if (const auto* verdict = std::get_if<Verdict>(&read)) return *verdict;
  const auto& signature = std::get<Signature>(read);
  if (signature.type != signature_type::kBinaryDocument && signature.type != signature_type::kTextDocument)
    return Verdict::bad;
  bool named = false;
  // A signature that names none of the keys ends here, before the document is hashed; one that
  // carries no name at all goes on to be tried against each of them.
  for (const auto& candidate : key.signing_keys) named = named || names_key(signature, candidate);
  if (!named) return Verdict::unknown_key;

  platform::Hasher hasher(signature.hash);
  if (signature.type == signature_type::kTextDocument)
    hash_canonical_text(hasher, data);
  else
    hasher.update(data);
  // This finishes the hasher, so the digest is computed once and shared by the candidate keys.
  const std::string digest = signed_digest(hasher, signature);
  for (const auto& candidate : key.signing_keys)
    if (names_key(signature, candidate) && made_by(signature, digest, candidate)) return Verdict::good;
  return Verdict::bad;
}

// Of several signatures, the answer closest to good tells the most.
int rank(Verdict verdict) {
  switch (verdict) {
    case Verdict::good:
      return 4;
    case Verdict::bad:
      return 3;
    case Verdict::unknown_key:
      return 2;
    case Verdict::unsupported:
      return 1;
    case Verdict::malformed:
      break;
  }
  return 0;
}

}  // namespace

Verdict verify_detached(std::string_view data, std::string_view signature, const PublicKey& key) {
  auto bytes = binary_form(signature, "SIGNATURE");
  auto packets = bytes ? read_packets(*bytes) : std::nullopt;
  if (!packets) return Verdict::malformed;
  // The whole list is vetted before a signature is checked, so one stray packet rejects the input
  // even beside a good signature.
  for (const auto& packet : *packets)
    if (packet.tag != tag::kSignature && packet.tag != tag::kMarker) return Verdict::malformed;

  // With no signature packet, as with markers alone, this stays the answer. A later verdict
  // replaces it only with a higher rank: unknown_key followed by bad gives bad.
  Verdict answer = Verdict::malformed;
  for (const auto& packet : *packets) {
    if (packet.tag != tag::kSignature) continue;
    Verdict verdict = check_signature(data, packet.body, key);
    if (rank(verdict) > rank(answer)) answer = verdict;
    if (answer == Verdict::good) break;
  }
  return answer;
}

}  // namespace velmo::openpgp
