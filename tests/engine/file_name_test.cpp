/*
 * Checks how a file name is made from a title and how it gets into a yt-dlp command. A title is
 * cleaned by yt-dlp's rules, split into a head and the ending that marks its part, and fitted into
 * kNameBudget bytes together with a copy number. The head is cut first, because the ending and the
 * number are what tell the files apart. The finished name then goes into the output template with
 * its special characters made literal. The last test covers the fields that a probe prints to name
 * an episode.
 */
#include "engine/file_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/commands.hpp"
#include "engine/title_cut.hpp"
#include "platform/locations.hpp"

namespace velmo {
namespace {

// Counts pieces, not bytes: 80 times "长" is 240 bytes in UTF-8, and the budget is measured in
// bytes.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct SanitizeCase {
  std::string title;
  std::string safe;
};

// The expected names are what yt_dlp.utils.sanitize_filename(title) returned, the
// same with 2023.03.04 and 2026.08.19.
TEST(FileName, SanitisesAsYtDlp) {
  // A colon between digits becomes "_", any other a full-width one: "1:2 a:b 3:" gives "1_2 a：b
  // 3：". A run of line breaks becomes one space and is dropped at either end, but a title of
  // nothing else gives "_", while an empty title stays empty. "\x7f" ends its literal because the
  // "de" of "del" would be read as more hex digits.
  const SanitizeCase cases[] = {
      {"普通标题", "普通标题"},
      {"a/b\\c", "a⧸b⧹c"},
      {"Q: \"why?\" <x>|*", "Q： ＂why？＂ ＜x＞｜＊"},
      {"12:30:05 开始", "12_30_05 开始"},
      {"1:2 a:b 3:", "1_2 a：b 3："},
      {"line\nbreak\n\nend", "line break end"},
      {"\nlead", "lead"},
      {"trail\n", "trail"},
      {"-dash", "-dash"},
      {"..dots", "..dots"},
      {"__under__", "__under__"},
      {"tab\there\x7f"
       "del",
       "tabheredel"},
      {"😀 emoji", "😀 emoji"},
      {"", ""},
      {"\n", "_"},
      {"a\n-\nb", "a - b"},
      {"100% $HOME ~x", "100% $HOME ~x"},
      {"trail. ", "trail. "},
      {"﹖full", "﹖full"},
  };
  for (const auto& c : cases) EXPECT_EQ(ytdlp_sanitized(c.title), c.safe) << c.title;
}

struct SplitCase {
  std::string title;
  int part;
  NameParts parts;
};

// The mark is a space, "p" and the number padded to two digits, and a space or the end must follow
// it. So " p020" and " p02x" do not match part 2. Part 0 splits nothing. Head and ending put
// together always give the title back, and an unmatched title is all head.
TEST(FileName, SplitsOffThePartsOwnEnding) {
  const SplitCase cases[] = {
      {"标题 p02 下集", 2, {"标题", " p02 下集"}},
      {"标题 p02 ", 2, {"标题", " p02 "}},
      {"标题 p02", 2, {"标题", " p02"}},
      // The last matching mark is the part's: a title may hold one of its own.
      {"a p02 b p02 下集", 2, {"a p02 b", " p02 下集"}},
      {"a p02 b p02x", 2, {"a", " p02 b p02x"}},
      {"标题 p123 三位", 123, {"标题", " p123 三位"}},
      {"标题 p01 上集", 2, {"标题 p01 上集", ""}},
      {"标题 p020", 2, {"标题 p020", ""}},
      {"标题 p02 下集", 0, {"标题 p02 下集", ""}},
      {" p02 下集", 2, {"", " p02 下集"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_part_ending(c.title, c.part), c.parts) << c.title << " " << c.part;
}

// Both titles begin with the same 240 bytes. Cutting the joined text at its end could remove what
// differs, so the ending is split off first and only the head is shortened.
TEST(FileName, TwoPartsOfALongTitleGetTwoNames) {
  const std::string title = repeat("长", 80);
  const std::string first = fitted_name(split_part_ending(title + " p01 上集", 1));
  const std::string second = fitted_name(split_part_ending(title + " p02 下集", 2));
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.ends_with(" p01 上集")) << first;
  EXPECT_TRUE(second.ends_with(" p02 下集")) << second;
  EXPECT_LE(second.size(), kNameBudget);
}

struct CopyCase {
  const char* name;
  NameParts parts;
  int copy;
  std::string fitted;
};

TEST(FileName, CopiesAreNumberedWithinTheBudget) {
  // " (2)" takes 4 bytes, so a head of "a" keeps kNameBudget - 4 of them. With " p02" (4 bytes)
  // and " (12)" (5 bytes), the rest is divided by the 3 bytes of "汉" and rounded down, so no
  // character is cut in half. When the ending alone is over the budget, the head disappears and
  // the ending is cut too.
  const CopyCase cases[] = {
      {"copy 1 is the name", {"标题", ""}, 1, "标题"},
      {"copy 2", {"标题", ""}, 2, "标题 (2)"},
      {"after the part's ending", {"标题", " p02 下集"}, 3, "标题 p02 下集 (3)"},
      {"the head makes room", {repeat("a", kNameBudget), ""}, 2, repeat("a", kNameBudget - 4) + " (2)"},
      {"the head makes room for two digits",
       {repeat("汉", 80), " p02"},
       12,
       repeat("汉", (kNameBudget - 4 - 5) / 3) + " p02 (12)"},
      {"an ending over the budget is cut before the number",
       {"x", repeat("b", 300)},
       2,
       repeat("b", kNameBudget - 4) + " (2)"},
  };
  for (const auto& c : cases) {
    const std::string fitted = fitted_name(c.parts, c.copy);
    EXPECT_EQ(fitted, c.fitted) << c.name;
    EXPECT_LE(fitted.size(), kNameBudget) << c.name;
  }
}

// yt-dlp reads "%" as a template field and "$NAME" as an environment variable in
// the template's own text; a name's title fields were never read so.
TEST(FileName, ADecidedNameStandsLiterallyInTheTemplate) {
  // The "%" of folder and name is doubled, while the one in ".%(ext)s" stays a field. "$" is
  // replaced by its full-width form. Without a name, the title field is used.
  EXPECT_EQ(output_template("/o%", "100% 同名 (2)"), platform::join_path("/o%%", "100%% 同名 (2).%(ext)s"));
  EXPECT_EQ(output_template("/o", "$HOME ${PATH}"), platform::join_path("/o", "＄HOME ＄{PATH}.%(ext)s"));
  EXPECT_EQ(output_template("/o"), platform::join_path("/o", "%(title)s.%(ext)s"));
  // One name goes to all three runs, so that the audio, video and danmaku files share it and
  // differ only in extension.
  const auto audio = audio_command("yt-dlp", "/o", "L", {}, "名 (2)");
  const auto video = video_command("yt-dlp", "", "/o", "L", {}, "名 (2)");
  const auto danmaku = danmaku_command("yt-dlp", "/o", "L", {}, "名 (2)");
  for (const auto* command : {&audio, &video, &danmaku}) {
    EXPECT_NE(std::find(command->begin(), command->end(), platform::join_path("/o", "名 (2).%(ext)s")), command->end());
  }
}

// Only a bangumi episode's probe prints the name made of its series and numbers.
TEST(FileName, OnlyAnEpisodesProbeAsksForItsSeriesAndNumbers) {
  const auto printed = [](const std::string& link) {
    const auto command = probe_command("yt-dlp", link);
    const auto at = std::find(command.begin(), command.end(), "--print");
    // The second test runs only when "--print" was found, so at + 1 never goes past the end.
    // Without a value the result is an empty string, which fails the comparisons below.
    return at == command.end() || at + 1 == command.end() ? std::string() : *(at + 1);
  };
  for (const char* link :
       {"https://www.bilibili.com/video/BV1aa411c7aa", "https://www.bilibili.com/bangumi/play/ss48001",
        "https://www.bilibili.com/cheese/play/ep590011"}) {
    EXPECT_EQ(printed(link), "%(title)s|%(duration)s|%(resolution)s") << link;
  }
  const std::string episode = printed("https://www.bilibili.com/bangumi/play/ep480011");
  // "%(series,title)s" falls back to the title when there is no series, and "%(episode|)s" prints
  // nothing instead of "NA" when the episode has no name. The text between them is not compared.
  EXPECT_TRUE(episode.starts_with("%(series,title)s")) << episode;
  EXPECT_TRUE(episode.ends_with("%(episode|)s|%(duration)s|%(resolution)s")) << episode;
}

}  // namespace
}  // namespace velmo
