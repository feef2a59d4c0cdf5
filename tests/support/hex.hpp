#pragma once
// Bytes as lower-case hexadecimal, for comparing texts byte for byte with what a
// JavaScript engine reports.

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

}  // namespace velmo::testing
