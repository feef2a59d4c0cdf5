#include "engine/probe_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

const std::string kAgeWarning =
    "WARNING: Your yt-dlp version (2026.08.19) is older than 90 days!\n"
    "         It is strongly recommended to always use the latest version.\n"
    "         Run \"yt-dlp --update\" or \"yt-dlp -U\" to update.\n"
    "         To suppress this warning, add --no-update to your command/config.\n";

TEST(ProbeErrorText, StartsAtTheLastErrorLineWhenThereIsOne) {
  struct Case {
    std::string err, out, shown;
  };
  const std::string refused = "ERROR: [BiliBili] BV1Pr3c0nd12: HTTP Error 412: Precondition Failed";
  const Case cases[] = {
      // The age warning comes first and alone would fill the 150 characters.
      {kAgeWarning + refused + "\n", "", refused + " "},
      {"ERROR: first\nWARNING: between\nERROR: second\nmore after\n", "", "ERROR: second more after "},
      // Only a line that begins with the marker counts.
      {"note: ERROR: inside a line\n", "", "note: ERROR: inside a line "},
      // No error line: the tail as before.
      {"WARNING: only a warning\n", "", "WARNING: only a warning "},
      // stdout when stderr is empty, whatever it holds.
      {"", "ERROR: on stdout\nlast\n", "ERROR: on stdout last "},
  };
  for (const auto& c : cases) EXPECT_EQ(probe_error_text(c.err, c.out), c.shown) << c.err;
}

TEST(ProbeErrorText, WithoutAnErrorLineKeepsTheFirst150OfTheLast500) {
  std::string err;
  for (int i = 0; i < 2000; ++i) err += static_cast<char>('a' + i % 26);
  EXPECT_EQ(probe_error_text(err, ""), err.substr(1500, 150));
}

TEST(ProbeErrorText, ALongErrorLineIsCutTo150CodePoints) {
  std::string line = "ERROR: ";
  for (int i = 0; i < 200; ++i) line += "错";
  const std::string shown = probe_error_text(kAgeWarning + line, "");
  std::string expected = "ERROR: ";
  for (int i = 0; i < 143; ++i) expected += "错";
  EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace velmo
