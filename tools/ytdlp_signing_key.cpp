// yt-dlp's release signing key, compiled in from tools/yt_dlp_signing_key.asc.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/openpgp.hpp"

namespace velmo::openpgp {
namespace {

#include "tools/yt_dlp_signing_key.inc"

// As yt-dlp publishes it: AC0C BBE6 848D 6A87 3464  AF4E 57CF 6593 3B5A 7581.
constexpr std::string_view kYtdlpSigningKeyFingerprint = "AC0CBBE6848D6A873464AF4E57CF65933B5A7581";

}  // namespace

std::optional<PublicKey> read_pinned_key(std::string_view text, std::string_view fingerprint) {
  auto key = read_public_key(text);
  if (!key || key->fingerprint != fingerprint) return std::nullopt;
  return key;
}

const PublicKey& ytdlp_signing_key() {
  static const PublicKey key = [] {
    auto pinned = read_pinned_key(kYtdlpSigningKeyArmored, kYtdlpSigningKeyFingerprint);
    if (!pinned) {
      // The program was built with a key file other than the one it pins: no release
      // could be trusted, and no later call may pretend otherwise.
      std::fputs("velmo: the built-in yt-dlp signing key is not the pinned key; this build is broken\n", stderr);
      std::abort();
    }
    return std::move(*pinned);
  }();
  return key;
}

}  // namespace velmo::openpgp
