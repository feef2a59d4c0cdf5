// The hidden characters against ICU's general categories, code point by code point.

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "text/hidden_characters.hpp"
#include "unicode_contexts.hpp"

namespace velmo::text {
namespace {

// The format characters that are shown or that emoji and scripts need.
bool kept_format(char32_t cp) {
  return cp == 0x200C || cp == 0x200D || (cp >= 0x0600 && cp <= 0x0605) || cp == 0x06DD || cp == 0x070F ||
         cp == 0x0890 || cp == 0x0891 || cp == 0x08E2 || cp == 0x110BD || cp == 0x110CD ||
         (cp >= 0xE0020 && cp <= 0xE007F);
}

TEST(HiddenCharacters, AreTheFormatCharactersOfIcuAndTheNoncharacters) {
  int differences = 0;
  for (char32_t cp = 0; cp <= testing::kLastCodePoint && differences < 5; ++cp) {
    const auto c = static_cast<UChar32>(cp);
    const bool hidden = (u_charType(c) == U_FORMAT_CHAR && !kept_format(cp)) || U_IS_UNICODE_NONCHAR(c);
    if (is_hidden_character(cp) != hidden) {
      ++differences;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << " hidden " << is_hidden_character(cp);
    }
  }
}

}  // namespace
}  // namespace velmo::text
