/*
 * Checks that cut_to_budget joins a title and its part suffix within kNameBudget bytes, shortening
 * the title first, and that the result leaves room for the endings added to working files. Sizes
 * are in bytes of UTF-8, not characters.
 */
#include "engine/title_cut.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velmo {
namespace {

// Adds whole pieces only, so a multi-byte character is never split by the test's own input.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct CutCase {
  const char* name;
  std::string head;
  std::string tail;
  std::string cut;
};

// In the blanks and dots row the tail takes 4 bytes, so the cut removes only the x; the " . " left
// at the end is then trimmed as well.
TEST(TitleCut, KeepsTheTailAndCutsTheHeadOnACharacterBoundary) {
  const CutCase cases[] = {
      {"fits whole", "短标题", " p02 下集", "短标题 p02 下集"},
      // " p02 下集" is 11 bytes.
      {"ascii exactly at the budget", repeat("a", kNameBudget - 11), " p02 下集",
       repeat("a", kNameBudget - 11) + " p02 下集"},
      {"ascii one over", repeat("a", kNameBudget - 10), " p02 下集", repeat("a", kNameBudget - 11) + " p02 下集"},
      // 80 CJK characters are 240 bytes: the head keeps whole characters only.
      {"cjk", repeat("汉", 80), " p01 上集", repeat("汉", (kNameBudget - 11) / 3) + " p01 上集"},
      {"emoji", repeat("😀", 60), " p02 下集", repeat("😀", (kNameBudget - 11) / 4) + " p02 下集"},
      // Widened signs are three bytes already; a cut never splits one.
      {"full-width signs", repeat("？", 80), "", repeat("？", kNameBudget / 3)},
      {"no tail", repeat("a", 300), "", repeat("a", kNameBudget)},
      {"blanks and dots a cut leaves go", repeat("a", kNameBudget - 7) + " . x", " p02",
       repeat("a", kNameBudget - 7) + " p02"},
      {"a tail over the budget is cut itself", "标题", " p02 " + repeat("长", 80),
       " p02 " + repeat("长", (kNameBudget - 5) / 3)},
      {"a tail exactly the budget drops the head", "标题", repeat("b", kNameBudget), repeat("b", kNameBudget)},
  };
  for (const auto& c : cases) {
    const std::string cut = cut_to_budget(c.head, c.tail);
    EXPECT_EQ(cut, c.cut) << c.name;
    EXPECT_LE(cut.size(), kNameBudget) << c.name;
  }
}

// The working names of both yt-dlp releases fit beside a name at the budget.
TEST(TitleCut, EveryWorkingNameFitsBesideACutName) {
  const std::string name = cut_to_budget(repeat("汉", 80), " p02 下集");
  // The longest ending, .f100026.mp4.part-Frag12345, has 27 bytes, so the gap between the name and
  // kFileNameLimit must be at least that.
  for (const char* ending : {".f2.mp4.part", ".f0.m4a.part", ".f30080.mp4.part", ".f30280.m4a.part",
                             ".f100026.mp4.part", ".f100026.mp4.part-Frag12345", ".f137.mp4.part-Frag12345",
                             ".f30080.mp4.ytdl", ".temp.mp4", ".mp3", ".danmaku.xml", ".danmaku.ass"}) {
    EXPECT_LE(name.size() + std::string_view(ending).size(), kFileNameLimit) << ending;
  }
}

}  // namespace
}  // namespace velmo
