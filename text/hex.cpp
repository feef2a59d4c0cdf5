/*
 * Converts between bytes and pairs of hexadecimal digits, high half first; decoding gives up at
 * the first bad pair and returns no partial bytes.
 */
#include "text/hex.hpp"

namespace velmo {
namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string encode_hex(std::string_view bytes, HexLetters letters) {
  const char* digits = letters == HexLetters::upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, because a negative char would index outside the digits.
  for (unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

std::optional<std::string> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = digit_value(text[i]);
    int low = digit_value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "4f" gives 4 * 16 + 15 = 79, the letter "O".
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

}  // namespace velmo
