/*
 * Turns each group of four characters into a 24-bit number and cuts that into three bytes, fewer
 * in a padded last group. The first character outside the alphabet discards the whole result.
 */
#include "text/base64.hpp"

namespace velmo {
namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // The length is a non-zero multiple of four here, so the second-last character exists.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    unsigned long group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const bool padded = last && i >= 4 - padding;
      const int value = padded ? 0 : sextet(text[at + i]);
      if (value < 0) return std::nullopt;
      group = group << 6 | static_cast<unsigned long>(value);
    }
    // "TQ==" has padding 2: the group is 0x4D0000 and only its top byte, "M", is kept.
    const std::size_t kept = last ? 3 - padding : 3;
    for (std::size_t i = 0; i < kept; ++i) bytes += static_cast<char>(group >> (16 - 8 * i) & 0xFF);
  }
  return bytes;
}

}  // namespace velmo
