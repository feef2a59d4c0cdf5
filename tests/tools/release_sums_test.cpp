/*
 * Feeds listed_sha256 small checksum listings built from two digests, and expects either the
 * decoded digest of the named file or nullopt.
 */
#include "tools/release_sums.hpp"

#include <gtest/gtest.h>

#include "text/hex.hpp"

namespace velmo {
namespace {

const std::string kYtdlp = "3b9c394ab9b105f8756e1f9451fd26c9b4813fce484b4c51e1f97910c1637b14";
// Upper case where kYtdlp is lower, so hex digits of both cases go through the lookup.
const std::string kExe = "0F2D9D5C1EE7AD3F4EC2B27C4D7B0F8C2F6C4B0F5A1D9E8C7B6A5F4E3D2C1B0A";

TEST(ReleaseSums, FindsTheLineOfTheName) {
  // The lines vary the marker (two blanks, or blank and star), the line ending and, at the end,
  // leave the newline out. The third digest is 63 digits plus a 1, so it is 64 long again.
  const std::string sums = kYtdlp + "  yt-dlp\n" + kExe + " *yt-dlp.exe\r\n" + kYtdlp.substr(0, 63) +
                           "1  yt-dlp_linux\n" + kYtdlp + "  name with spaces.zip";
  EXPECT_EQ(listed_sha256(sums, "yt-dlp"), decode_hex(kYtdlp));
  EXPECT_EQ(listed_sha256(sums, "yt-dlp.exe"), decode_hex(kExe));
  EXPECT_EQ(listed_sha256(sums, "name with spaces.zip"), decode_hex(kYtdlp));
  EXPECT_EQ(listed_sha256(sums, "yt-dlp_linux")->size(), 32u);
  // Names are whole and exact.
  for (const char* absent : {"yt-dlp.ex", "t-dlp", "YT-DLP", "", " yt-dlp", "*yt-dlp.exe", "yt-dlp_macos"})
    EXPECT_EQ(listed_sha256(sums, absent), std::nullopt) << absent;
}

TEST(ReleaseSums, MalformedOrContradictoryLinesGiveNothing) {
  // Each digest fault is one character: substr(1) leaves 63 digits, the added 0 makes 65, and the
  // leading g keeps 64 characters but is not hex.
  const std::pair<const char*, std::string> cases[] = {
      {"one tab", kYtdlp + "\tyt-dlp\n"},
      {"one blank", kYtdlp + " yt-dlp\n"},
      {"short digest", kYtdlp.substr(1) + "  yt-dlp\n"},
      {"long digest", kYtdlp + "0  yt-dlp\n"},
      {"not hex", "g" + kYtdlp.substr(1) + "  yt-dlp\n"},
      {"indented", " " + kYtdlp + "  yt-dlp\n"},
      {"two digests", kYtdlp + "  yt-dlp\n" + kExe + "  yt-dlp\n"},
      {"empty", ""},
  };
  for (const auto& [what, sums] : cases) EXPECT_EQ(listed_sha256(sums, "yt-dlp"), std::nullopt) << what;
  // The same digest twice is no contradiction.
  EXPECT_EQ(listed_sha256(kYtdlp + "  yt-dlp\n" + kYtdlp + " *yt-dlp\n", "yt-dlp"), decode_hex(kYtdlp));
}

}  // namespace
}  // namespace velmo
