// The character properties over every code point against expectations recorded from
// ICU 72.1 (Unicode 15.0): where the program uses ICU this checks that ICU still
// answers as recorded, where it uses the generated tables that the tables do.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "text/unicode_text.hpp"
#include "unicode_contexts.hpp"

namespace velmo::text {
namespace {

using testing::is_surrogate;
using testing::kLastCodePoint;
using testing::lower_casing_contexts;

// FNV-1a over everything fed to it.
class Digest {
 public:
  void add(std::string_view bytes) {
    for (char b : bytes) {
      value_ ^= static_cast<unsigned char>(b);
      value_ *= 0x100000001b3ULL;
    }
  }
  void add(int number) { add(std::to_string(number) + ","); }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

struct Recorded {
  const char* what;
  int count;  // code points with the property
  std::uint64_t digest;
};

TEST(CharacterProperties, EveryCodePointAnswersAsRecorded) {
  Digest space, digits, printable;
  int spaces = 0, digit_count = 0, printables = 0;
  for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) {
    const bool is_white = is_space(cp);
    const auto value = decimal_digit_value(cp);
    const bool shows = is_printable(cp);
    spaces += is_white;
    digit_count += value.has_value();
    printables += shows;
    space.add(is_white);
    digits.add(value.value_or(-1));
    printable.add(shows);
  }
  const Recorded expected[] = {
      {"white space", 29, 0x29667c661594bdf4ULL},
      {"decimal digits", 680, 0x9a2adf06c9310125ULL},
      {"printable", 148998, 0x84d866ff1998e1b5ULL},
  };
  const Recorded actual[] = {
      {"white space", spaces, space.value()},
      {"decimal digits", digit_count, digits.value()},
      {"printable", printables, printable.value()},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(actual[i].count, expected[i].count) << expected[i].what;
    EXPECT_EQ(actual[i].digest, expected[i].digest) << expected[i].what << std::hex << ": 0x" << actual[i].digest;
  }
}

TEST(CharacterProperties, EveryCodePointLowerCasesAsRecorded) {
  Digest lowered;
  int changed = 0;
  for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) {
    if (is_surrogate(cp)) continue;
    const auto contexts = lower_casing_contexts(cp);
    changed += to_lower(contexts[0]) != contexts[0];
    for (const std::string& context : contexts) {
      lowered.add(to_lower(context));
      lowered.add(std::string_view("\0", 1));
    }
  }
  // Code points that lower-case to something else on their own, and every result.
  EXPECT_EQ(changed, 1433);
  EXPECT_EQ(lowered.value(), 0xfc157800df1de617ULL) << std::hex << "0x" << lowered.value();
}

TEST(ToLower, FinalSigmaLooksPastCaseIgnorableCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"ΟΔΟΣ", "οδος"},
      {"ΣΑΣ ΣΑΣ.", "σας σας."},
      {"Σ", "σ"},                            // nothing cased before
      {" Σ ", " σ "},                        // space is neither cased nor case-ignorable
      {"ΑΣ'", "ας'"},                        // apostrophe is case-ignorable
      {"Α'Σ", "α'ς"},                        // skipped going back as well
      {"ΑΣ'Α", "ασ'α"},                      // a cased letter after the ignorable one
      {"Α\u0301Σ\u0301", "α\u0301ς\u0301"},  // combining marks are case-ignorable
      {"ΑΣ\u00adΒ", "ασ\u00adβ"},            // so is the soft hyphen
      {"ΑΣ1", "ας1"},                        // digits are neither
      {"aΣ", "aς"},                          // any cased letter counts, not only Greek
      {"ΑΣΣ", "ασς"},
      {"ΑΣ\u2160", "ασⅰ"},  // Roman numerals are cased (Other_Uppercase)
      {"\u0130Σ", "i\u0307ς"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_lower(in), out) << in;
}

TEST(ToLower, IllFormedBytesAreCopiedUnchanged) {
  const std::pair<std::string, std::string> cases[] = {
      {"A\xffZ", "a\xffz"},
      {"\xe4\xb8\xc3\x84", "\xe4\xb8\xc3\xa4"},  // truncated sequence, then Ä
      {"Α\x80Σ", "α\x80σ"},                      // an ill-formed byte ends the context
      {"ΑΣ\xed\xa0\x80", "ας\xed\xa0\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_lower(in), out) << in;
}

}  // namespace
}  // namespace velmo::text
