#pragma once
// The texts that lower-casing is checked with for each code point: the code point
// alone and in the places where final sigma's context rule looks at it (before a
// capital sigma, after one, with and without a cased letter beyond).

#include <array>
#include <string>

#include "text/unicode_text.hpp"

namespace velmo::testing {

constexpr char32_t kLastCodePoint = 0x10FFFF;

inline bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

inline std::array<std::string, 5> lower_casing_contexts(char32_t cp) {
  std::string c;
  text::append_code_point(c, cp);
  const std::string sigma = "\u03a3";
  return {c, c + sigma, "A" + c + sigma, "A" + sigma + c, "A" + sigma + c + "A"};
}

}  // namespace velmo::testing
