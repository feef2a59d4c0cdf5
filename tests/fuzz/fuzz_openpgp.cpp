// Keys and detached signatures from arbitrary bytes: never crashes, a key that reads
// has its primary key among its signing keys, and nothing is ever a good signature
// by yt-dlp's key. Input: a two-byte length, that many bytes of key (an empty or
// unreadable key stands for yt-dlp's), then the signature.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/openpgp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  const std::size_t key_size = std::min<std::size_t>(data[0] << 8 | data[1], input.size() - 2);
  const std::string_view key_text = input.substr(2, key_size);
  const std::string_view signature = input.substr(2 + key_size);

  auto key = velmo::openpgp::read_public_key(key_text);
  if (key && (key->signing_keys.empty() || key->fingerprint.size() != 40)) std::abort();
  const auto& checked_key = key ? *key : velmo::openpgp::ytdlp_signing_key();
  auto verdict = velmo::openpgp::verify_detached("SHA2-256SUMS", signature, checked_key);
  if (!key && verdict == velmo::openpgp::Verdict::good) std::abort();
  return 0;
}
