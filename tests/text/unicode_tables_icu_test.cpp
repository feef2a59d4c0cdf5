// The generated tables against ICU itself, code point by code point, and lower-casing
// of random texts made of the characters final sigma's context rule cares about.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/unicode_tables.hpp"
#include "text/unicode_text.hpp"
#include "unicode_contexts.hpp"

namespace velmo::text {
namespace {

using testing::is_surrogate;
using testing::kLastCodePoint;
using testing::lower_casing_contexts;

// Stops after a few differences: one table fault would otherwise report thousands.
constexpr int kReportedDifferences = 5;

TEST(CharacterTables, EqualIcuOnEveryCodePoint) {
  int differences = 0;
  for (char32_t cp = 0; cp <= kLastCodePoint && differences < kReportedDifferences; ++cp) {
    const bool same = tables::is_space(cp) == is_space(cp) &&
                      tables::decimal_digit_value(cp) == decimal_digit_value(cp) &&
                      tables::is_printable(cp) == is_printable(cp);
    if (!same) {
      ++differences;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(CharacterTables, LowerCaseAsIcuOnEveryCodePointInEveryContext) {
  int differences = 0;
  for (char32_t cp = 0; cp <= kLastCodePoint && differences < kReportedDifferences; ++cp) {
    if (is_surrogate(cp)) continue;
    for (const std::string& context : lower_casing_contexts(cp)) {
      if (tables::to_lower(context) != to_lower(context)) {
        ++differences;
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << " in \"" << context << "\"";
      }
    }
  }
}

TEST(CharacterTables, LowerCaseAsIcuOnRandomTexts) {
  // Cased, case-ignorable, both, neither, sigmas, the one longer mapping, and bytes
  // that are not UTF-8.
  const std::vector<std::string> pieces = {
      "Σ",
      "σ",
      "ς",
      "A",
      "a",
      "Ω",
      "'",
      ".",
      ":",
      "\u0301",
      "\u0345",
      "\u00ad",
      "\u02b0",
      "\u2160",
      " ",
      "1",
      "中",
      "\u0130",
      "\U00010400",
      "\U0001e900",
      "\xff",
      "\x80",
      "\xe4\xb8",
      "\xed\xa0\x80",
      "\xf0\x9f\x98",
  };
  std::mt19937 random(15);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 8);
  int differences = 0;
  for (int n = 0; n < 200000 && differences < kReportedDifferences; ++n) {
    std::string text;
    for (int k = length(random); k > 0; --k) text += pieces[pick(random)];
    if (tables::to_lower(text) != to_lower(text)) {
      ++differences;
      ADD_FAILURE() << "\"" << text << "\": tables give \"" << tables::to_lower(text) << "\", ICU \"" << to_lower(text)
                    << "\"";
    }
  }
}

}  // namespace
}  // namespace velmo::text
