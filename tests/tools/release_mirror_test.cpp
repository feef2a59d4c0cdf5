/*
 * Runs is_usable_release_mirror over a table of addresses and the verdict each should get,
 * printing the address when one differs.
 */
#include "tools/release_mirror.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace velmo {
namespace {

TEST(ReleaseMirror, OnlyPlainHttpsAddressesStandForTheReleaseHost) {
  // Matching is literal: an upper-case scheme, a raw blank or a newline fails, while a
  // percent-encoded blank passes. A port is optional, but once a colon is there a number above
  // zero must follow.
  const std::pair<const char*, bool> cases[] = {
      {"https://mirror.example", true},
      {"https://mirror.example/", true},
      {"https://mirror.example:8443/gh/yt-dlp/yt-dlp", true},
      {"https://127.0.0.1:8443/a%20b/", true},
      {"", false},
      {"http://mirror.example", false},
      {"HTTPS://mirror.example", false},
      {"https://", false},
      {"https:///path", false},
      {"https://user@mirror.example", false},
      {"https://mirror.example?x=1", false},
      {"https://mirror.example/a#b", false},
      {"https://mirror.example/a b", false},
      {"https://mirror.example/a\nb", false},
      {"https://mirror.example/../secret", false},
      {"https://mirror.example:0", false},
      {"https://mirror.example:", false},
      {"https://-mirror.example", false},
  };
  for (const auto& [address, usable] : cases) EXPECT_EQ(is_usable_release_mirror(address), usable) << address;
}

}  // namespace
}  // namespace velmo
