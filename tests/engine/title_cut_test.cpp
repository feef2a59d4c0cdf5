/*
 * Checks the byte limit that title_byte_limit() sets for long titles so that a file name, with its
 * ending, stays within kFileNameLimit. No limit is returned for a title that already fits.
 */
#include "engine/title_cut.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velmo {
namespace {

// Counts pieces, not bytes: 80 times a three-byte character gives 240 bytes.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

constexpr std::size_t kBudget = kFileNameLimit - kLongestNameEnding;

// An empty limit means that the title needs no cut.
struct CutCase {
  const char* name;
  std::string title;
  std::optional<std::size_t> limit;
};

TEST(TitleCut, LimitAroundTheBudget) {
  // Each sign costs two bytes beyond its own. With kBudget - 29 letters and 10 signs the widened
  // size is kBudget + 1, so the limit drops by 20. For a title of signs only, that subtraction
  // would go below zero, and a third of the budget is expected instead.
  const CutCase cases[] = {
      {"empty", "", std::nullopt},
      {"ascii at the budget", repeat("a", kBudget), std::nullopt},
      {"ascii one over", repeat("a", kBudget + 1), kBudget},
      {"cjk just under (3-byte characters)", repeat("汉", kBudget / 3), std::nullopt},
      {"cjk 80 characters", repeat("汉", 80), kBudget},
      {"emoji (4-byte) just under", repeat("😀", kBudget / 4), std::nullopt},
      {"emoji one over", repeat("😀", kBudget / 4 + 1), kBudget},
      // Signs widened after the cut count three bytes each.
      {"signs fit", repeat("a", kBudget - 30) + repeat(":", 10), std::nullopt},
      {"signs push it over", repeat("a", kBudget - 29) + repeat(":", 10), kBudget - 20},
      {"every sign kind", repeat("a", kBudget) + "\"*:<>?|/\\", kBudget - 18},
      {"signs only", repeat("?", kBudget), kBudget / 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(title_byte_limit(c.title), c.limit) << c.name;
    // What yt-dlp keeps of a cut title, once its signs are widened, fits the budget.
    if (auto limit = title_byte_limit(c.title)) {
      std::string kept = c.title.substr(0, *limit);
      std::size_t widened = kept.size();
      // The sign's own byte is already in kept.size(), so adding 2 makes three.
      for (char ch : kept) widened += std::string_view("\"*:<>?|/\\").find(ch) != std::string_view::npos ? 2 : 0;
      EXPECT_LE(widened, kBudget) << c.name;
    }
  }
}

// The working names of both yt-dlp releases fit beside the longest cut title.
TEST(TitleCut, EveryWorkingNameFitsBesideACutTitle) {
  const std::string title = repeat("汉", 80);
  const auto limit = title_byte_limit(title);
  ASSERT_TRUE(limit);
  for (const char* ending :
       {".f2.mp4.part", ".f0.m4a.part", ".f30080.mp4.part", ".f30280.m4a.part", ".f100026.mp4.part",
        ".f100026.mp4.part-Frag12345", ".f137.mp4.part-Frag12345", ".f30080.mp4.ytdl", ".temp.mp4", ".mp3"}) {
    // This title has no signs, so its limit is the whole budget. The check therefore holds only
    // while kLongestNameEnding covers each ending, the longest here having 27 bytes.
    EXPECT_LE(*limit + std::string_view(ending).size(), kFileNameLimit) << ending;
  }
}

}  // namespace
}  // namespace velmo
