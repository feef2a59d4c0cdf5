/*
 * Looks a code point up in a sorted range table, after a bit test for noncharacters, and filters
 * text one decoded code point at a time.
 */
#include "text/hidden_characters.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "text/unicode_text.hpp"

namespace velmo::text {
namespace {

// The hidden format characters, inclusive ranges in order.
constexpr std::pair<char32_t, char32_t> kHiddenFormat[] = {
    {0x00AD, 0x00AD},   {0x061C, 0x061C},   {0x180E, 0x180E},   {0x200B, 0x200B},   {0x200E, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
};

// The mask drops the plane and the lowest bit, so U+1FFFE and U+1FFFF both give 0xFFFE.
bool is_noncharacter(char32_t cp) { return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE; }

}  // namespace

bool is_hidden_character(char32_t cp) {
  if (is_noncharacter(cp)) return true;
  // Finds the first range starting above `cp`; only the one before it can hold `cp`, so the table
  // must stay sorted without overlaps. For U+200C that one ends at U+200B: not hidden.
  const auto after = std::upper_bound(std::begin(kHiddenFormat), std::end(kHiddenFormat), cp,
                                      [](char32_t value, const auto& range) { return value < range.first; });
  return after != std::begin(kHiddenFormat) && cp <= std::prev(after)->second;
}

std::string without_hidden_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // Kept characters are copied as their original bytes, not encoded again.
    if (!is_hidden_character(next_code_point(text, pos))) out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace velmo::text
