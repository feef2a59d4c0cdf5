#pragma once
// Bytes as lower-case hexadecimal, for comparing texts byte for byte with what a
// JavaScript engine reports, and test vectors written in hexadecimal as bytes.

#include <string>
#include <string_view>

namespace velmo::testing {

inline std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The bytes of well-formed hexadecimal (either case; white space between digits is skipped).
inline std::string unhex(std::string_view digits) {
  auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  int high = -1;
  for (char c : digits) {
    if (c == ' ' || c == '\n') continue;
    if (high < 0) {
      high = value(c);
    } else {
      out += static_cast<char>(high * 16 + value(c));
      high = -1;
    }
  }
  return out;
}

}  // namespace velmo::testing
