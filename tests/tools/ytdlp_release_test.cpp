/*
 * Covers the text rules that decide which yt-dlp release to fetch, without any network. A tag
 * comes from a redirect address or a JSON answer and must have the shape of a version, or the
 * result is nullopt. Versions are then ordered part by part, and lock lines may lower the newest
 * tag to an older one for the system that an identifier describes.
 */
#include "tools/ytdlp_release.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

TEST(YtdlpRelease, VersionShapeIsDottedDecimalsOnly) {
  for (const char* good : {"2026.08.19", "2026.08.19.123456", "1", "0.0"}) EXPECT_TRUE(is_ytdlp_version(good)) << good;
  // The last one is dotted decimals throughout and fails on length alone.
  for (const char* bad : {"", ".", "2026.", ".2026", "2026..08", "2026.08.19-dev", "../2026", "2026/08", "v2026.08.19",
                          " 2026.08.19", "2026.08.19\n", "2026.08.19.00000000000000000000000000000000"})
    EXPECT_FALSE(is_ytdlp_version(bad)) << bad;
}

TEST(YtdlpRelease, VersionsCompareByNumberAndLength) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Parts count as numbers, so 08 equals 8 and 000010 beats 9, and a version that continues
  // another is the newer one. The 20-digit parts exceed 64 bits, so they would overflow a plain
  // integer.
  const Case cases[] = {
      {"2026.08.19", "2026.08.19", 0},          {"2026.08.19", "2026.8.19", 0},
      {"2026.08.19", "2026.08.20", -1},         {"2026.10.01", "2026.09.30", 1},
      {"2026.08.19", "2026.08.19.1", -1},       {"2026.08.19.123456", "2026.08.19", 1},
      {"2025.12.31.99", "2026.01.01", -1},      {"99999999999999999999.1", "99999999999999999998.2", 1},
      {"2026.08.19.000010", "2026.08.19.9", 1},
  };
  for (const auto& [a, b, order] : cases) {
    EXPECT_EQ(compare_ytdlp_versions(a, b), order) << a << " " << b;
    // Swapping the arguments must flip the sign, which catches a comparison that looks at one side
    // only.
    EXPECT_EQ(compare_ytdlp_versions(b, a), -order) << b << " " << a;
  }
}

TEST(YtdlpRelease, TagOnlyFromAVersionInTheRedirect) {
  EXPECT_EQ(tag_from_latest_location("https://github.com/yt-dlp/yt-dlp/releases/tag/2026.08.19"), "2026.08.19");
  EXPECT_EQ(tag_from_latest_location("/yt-dlp/yt-dlp/releases/tag/2026.08.19.1"), "2026.08.19.1");
  // The tag has to be the whole rest of the address: a query after it is not cut off, it spoils
  // the match.
  for (const char* bad : {"https://github.com/yt-dlp/yt-dlp/releases", "https://github.com/login?return_to=x",
                          "https://github.com/yt-dlp/yt-dlp/releases/tag/../../evil",
                          "https://github.com/yt-dlp/yt-dlp/releases/tag/2026.08.19?x=1",
                          "https://github.com/yt-dlp/yt-dlp/releases/tag/", ""})
    EXPECT_EQ(tag_from_latest_location(bad), std::nullopt) << bad;
}

TEST(YtdlpRelease, TagFromTheApiAnswerWithoutTrustingIt) {
  EXPECT_EQ(tag_from_release_json(R"({"tag_name": "2026.08.19", "name": "yt-dlp 2026.08.19"})"), "2026.08.19");
  // The last answer holds a good tag_name but lacks its closing brace, so a document that does not
  // parse gives nothing.
  for (const char* bad : {R"({"tag_name": "../x"})", R"({"tag_name": 2026})", R"({"message": "API rate limit"})",
                          R"([1, 2])", "{", "", R"({"tag_name": "2026.08.19")"})
    EXPECT_EQ(tag_from_release_json(bad), std::nullopt) << bad;
}

TEST(YtdlpRelease, LocksHoldAnOldSystemToItsNewestRelease) {
  // Each line is a tag and a pattern for the identifier. The look-ahead spares linux_exe only if
  // matching begins at the start of the identifier: tried from "_exe Python 3.8.10" it would
  // succeed. The broken pattern in the last line must not disturb the others.
  const std::string lock_lines =
      "# This file is used for regulating self-update\n"
      "lock 2022.08.18.36 .+ Python 3\\.6\n"
      "lock 2023.11.16 (?!win_x86_exe).+ Python 3\\.7\n"
      "lock 2024.10.22 (?!\\w+_exe).+ Python 3\\.8\n"
      "lock 2025.10.22 (?!\\w+_exe).+ Python 3\\.9\n"
      "lock 2099.01.01 zip Python 3\\.11\n"
      "lock notaversion zip Python 3\\.12\n"
      "lock 2020.01.01 zip [unreadable\n";
  const std::string newest = "2026.08.19";
  struct Case {
    const char* identifier;
    const char* tag;
  };
  const Case cases[] = {
      {"zip Python 3.8.10 (CPython x86_64 64bit) - Linux", "2024.10.22"},
      {"zip Python 3.9.2 (CPython aarch64 64bit) - Linux", "2025.10.22"},
      {"zip Python 3.7.3 (CPython x86_64 64bit) - Linux", "2023.11.16"},
      {"linux_exe Python 3.8.10 (CPython x86_64 64bit) - Linux", "2026.08.19"},  // the lock is for zipapps
      {"zip Python 3.10.12 (CPython x86_64 64bit) - Linux", "2026.08.19"},
      {"zip Python 3.11.2 (CPython x86_64 64bit) - Linux", "2026.08.19"},  // never to a newer tag
      {"zip Python 3.12.1 (CPython x86_64 64bit) - Linux", "2026.08.19"},  // a tag lock, not a version
  };
  for (const auto& [identifier, tag] : cases)
    EXPECT_EQ(tag_allowed_by_locks(lock_lines, "yt-dlp/yt-dlp", identifier, newest), tag) << identifier;
  // Without any lock the newest tag comes back as it went in.
  EXPECT_EQ(tag_allowed_by_locks("", "yt-dlp/yt-dlp", "zip Python 3.8.1", newest), newest);
}

TEST(YtdlpRelease, SecondFormLocksOnlyOfTheRepositoryAndOnlyThem) {
  // All three lines match Python 3.8, and the first two name older tags. 2024.10.22 still wins,
  // because the plain lock gives way to the second form and the nightly line belongs to another
  // repository.
  const std::string lock_lines =
      "lock 2022.08.18.36 .+ Python 3\\.8\n"
      "lockV2 yt-dlp/yt-dlp-nightly-builds 2023.11.15.232826 .+ Python 3\\.8\n"
      "lockV2 yt-dlp/yt-dlp 2024.10.22 .+ Python 3\\.8\n";
  EXPECT_EQ(tag_allowed_by_locks(lock_lines, "yt-dlp/yt-dlp", "zip Python 3.8.10", "2026.08.19"), "2024.10.22");
  EXPECT_EQ(tag_allowed_by_locks(lock_lines, "yt-dlp/yt-dlp", "zip Python 3.11.2", "2026.08.19"), "2026.08.19");
}

}  // namespace
}  // namespace velmo
