/*
 * Pins the text helpers on small hand-picked inputs: lossy decoding, line breaks, trimming, digit
 * values, lower-casing and cutting by code point. Each test compares returned values directly with
 * literals. The tests share no state, so they can run in any order.
 */
#include "text/unicode_text.hpp"

#include <gtest/gtest.h>

namespace velmo::text {
namespace {

TEST(DecodeUtf8Lossy, DropsExactlyTheIllFormedBytes) {
  // A hex escape swallows each hex digit after it, so "\xff" and "b" are separate literals; joined
  // they would be one escape too large for a char. The case with a zero byte passes its length,
  // since a plain literal would end there.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
      {"a\xff"
       "b",
       "ab"},
      {"\xe4\xb8", ""},  // truncated at the end
      {"\xe4\xb8"
       "a",
       "a"},                       // truncated before ASCII
      {"\xed\xa0\x80x", "x"},      // encoded surrogate
      {"\xc0\xafz", "z"},          // overlong
      {"\xf4\x90\x80\x80q", "q"},  // above U+10FFFF
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xf0\x9f\x98", ""},
      {"\xe0\x80\x80", ""},
      {"\x80\x80", ""},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_utf8_lossy(in), out) << in;
}

TEST(NormalizeLineBreaks, CrlfAndLoneCrBecomeLf) {
  // After "c" come "\n", "\r\n" and a lone "\r": three breaks, so three "\n" before "d".
  EXPECT_EQ(normalize_line_breaks("a\r\nb\rc\n\r\n\rd\r"), "a\nb\nc\n\n\nd\n");
}

TEST(Trim, UsesUnicodeWhiteSpacePlusInformationSeparators) {
  EXPECT_EQ(trim(" \t\r\n\v\f x y \u00a0\u3000\u2028\u2029\u0085\u1680\u202f\u205f"), "x y");
  EXPECT_EQ(trim("\x1c\x1d\x1e\x1fx\x1f"), "x");
  // U+200B and U+FEFF lack the White_Space property, so they stay.
  EXPECT_EQ(trim("\u200bx\ufeff"), "\u200bx\ufeff");
  EXPECT_EQ(trim("\u3000\u3000"), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim("中文 "), "中文");
}

TEST(DecimalDigits, EveryUnicodeDecimalDigitByValue) {
  EXPECT_EQ(decimal_digit_value(U'7'), 7);
  EXPECT_EQ(decimal_digit_value(U'\uff19'), 9);             // full-width
  EXPECT_EQ(decimal_digit_value(U'\u0663'), 3);             // Arabic-Indic
  EXPECT_EQ(decimal_digit_value(U'\u096a'), 4);             // Devanagari
  EXPECT_EQ(decimal_digit_value(U'\U0001D7D8'), 0);         // mathematical double-struck
  EXPECT_EQ(decimal_digit_value(U'\u00b2'), std::nullopt);  // superscript: No, not Nd
  EXPECT_EQ(decimal_digit_value(U'\u2167'), std::nullopt);  // roman numeral
  EXPECT_EQ(decimal_digit_value(U'\u4e00'), std::nullopt);  // 一
  EXPECT_EQ(decimal_digit_value(U'a'), std::nullopt);
}

TEST(ToLower, FollowsUnicode) {
  EXPECT_EQ(to_lower("[Download] DESTINATION"), "[download] destination");
  EXPECT_EQ(to_lower("ÄÖÜ ΣΑΣ"), "äöü σας");
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");
  EXPECT_EQ(to_lower("\u212a"), "k");
}

TEST(CodePoints, CountAndCutByCodePointNotByte) {
  std::string s = "a中😀b";
  // The string is 1 + 3 + 4 + 1 = 9 bytes but four code points.
  EXPECT_EQ(code_point_count(s), 4u);
  EXPECT_EQ(first_code_points(s, 2), "a中");
  EXPECT_EQ(first_code_points(s, 10), s);
  EXPECT_EQ(last_code_points(s, 2), "😀b");
  EXPECT_EQ(last_code_points(s, 0), "");
  EXPECT_EQ(last_code_points(s, 10), s);
}

}  // namespace
}  // namespace velmo::text
