/*
 * Tables what an input text resolves to: a video id becomes a watch page link, an http or https
 * link passes as it is, and the rest is refused. Blanks around the text go first, then double
 * quotes, then single ones, and what is left must match as a whole.
 */
#include "engine/identifier.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

// The id goes into the expected link as typed, including its case and any final line feed.
std::string watch(std::string_view id) {
  return "https://" + std::string(kWatchPageHost) + "/video/" + std::string(id);
}

struct Case {
  const char* name;
  std::string input;
  // Empty when the input must be refused.
  std::optional<std::string> link;
};

TEST(Resolve, Table) {
  // Quotes need not come in pairs. A final line feed survives only in front of a quote: trimming
  // stops at the quote, the quote is then removed, and the line feed stays in the link. The
  // literal with the information separators is split after \x1f because the hex escape would
  // otherwise take in the a of av1.
  const Case cases[] = {
      {"bare BV", "BV1A2b3C4d5E", watch("BV1A2b3C4d5E")},
      {"blanks and double quotes around", "  \"BV1A2b3C4d5E\"  ", watch("BV1A2b3C4d5E")},
      {"single quotes inside double quotes", "\"'BV1A2b3C4d5E'\"", watch("BV1A2b3C4d5E")},
      {"blank inside the quotes stays", "\" BV1A2b3C4d5E\"", std::nullopt},
      {"quotes in the wrong order", "'\"BV1A2b3C4d5E\"'", std::nullopt},
      {"lower-case bv", "bv1A2b3C4d5E", std::nullopt},
      {"BV with 9", "BV1A2b3C4d5", std::nullopt},
      {"BV with 11", "BV1A2b3C4d5Ef", std::nullopt},
      {"BV with a non-ASCII letter", "BV1A2b3C4d5\u00e9", std::nullopt},
      {"BV with a full-width digit", "BV1A2b3C4d5\uff11", std::nullopt},
      {"av", "av170001", watch("av170001")},
      {"AV keeps its case", "AV170001", watch("AV170001")},
      {"mixed-case Av", "Av170001", std::nullopt},
      {"av without digits", "av", std::nullopt},
      {"av with full-width digits", "av\uff11\uff17\uff10", watch("av\uff11\uff17\uff10")},
      {"av with Arabic-Indic digits", "av\u0661\u0662", watch("av\u0661\u0662")},
      {"av with a superscript two (not a decimal digit)", "av1\u00b2", std::nullopt},
      {"av with a trailing letter", "av170001x", std::nullopt},
      {"ideographic and no-break spaces trimmed", "\u3000\u00a0av1\u2003", watch("av1")},
      {"information separators trimmed",
       "\x1c\x1f"
       "av1\x1d",
       watch("av1")},
      {"zero-width space is not white space", "\u200bav1", std::nullopt},
      {"BOM is not white space", "av1\ufeff", std::nullopt},
      {"a final line feed inside the quotes is allowed", "BV1A2b3C4d5E\n\"", watch("BV1A2b3C4d5E\n")},
      {"av with a final line feed inside quotes", "'av12\n'", watch("av12\n")},
      {"two final line feeds are not", "BV1A2b3C4d5E\n\n\"", std::nullopt},
      {"a line feed in the middle is not", "av1\n2'", std::nullopt},
      {"https passed unchanged", "https://example.org/x?y=1", "https://example.org/x?y=1"},
      {"HTTP in capitals passed unchanged", "HTTP://Host/Path", "HTTP://Host/Path"},
      {"quoted link loses quotes and blanks", " 'http://a/b' ", "http://a/b"},
      {"other scheme refused", "ftp://a/b", std::nullopt},
      {"scheme without slashes refused", "https:a", std::nullopt},
      {"empty", "", std::nullopt},
      {"only blanks", " \t\n ", std::nullopt},
      {"only quotes", "\"'\"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_link(c.input), c.link) << c.name;
  }
}

}  // namespace
}  // namespace velmo
