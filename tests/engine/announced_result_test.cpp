/*
 * Feeds lines of yt-dlp output to an AnnouncedResult and checks what it concludes from them. Lines
 * go in one at a time in output order, and the final file or the failure text is asked for
 * afterwards. No tool runs and no file is touched, so the paths are mere text.
 */
#include "engine/announced_result.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmo {
namespace {

// Starts from a fresh result each time, so cases cannot influence one another. The path that each
// observe call may return is dropped here.
AnnouncedResult observe(const std::vector<std::string>& lines) {
  AnnouncedResult result;
  for (const auto& line : lines) result.observe(line);
  return result;
}

TEST(AnnouncedResult, FinalFileByWhatTheToolSaid) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::optional<std::string> file;
  };
  // Two different destinations without a merge give no file, since neither stream is the whole
  // result; the same destination twice is a retry and still counts as one.
  const Case cases[] = {
      {"single stream", {"[download] Destination: /o/a.mp4", "[download] 100% of 1.00MiB"}, "/o/a.mp4"},
      {"retry repeats the same stream",
       {"[download] Destination: /o/a.mp4", "[download] Destination: /o/a.mp4"},
       "/o/a.mp4"},
      {"two streams merged",
       {"[download] Destination: /o/a.f137.mp4", "[download] Destination: /o/a.f140.m4a",
        "[Merger] Merging formats into \"/o/a.mp4\"", "Deleting original file /o/a.f137.mp4 (pass -k to keep)"},
       "/o/a.mp4"},
      {"two streams never merged",
       {"[download] Destination: /o/a.f137.mp4", "[download] Destination: /o/a.f140.m4a"},
       std::nullopt},
      {"audio extracted",
       {"[download] Destination: /o/a.m4a", "[ExtractAudio] Destination: /o/a.mp3", "Deleting original file /o/a.m4a"},
       "/o/a.mp3"},
      {"already downloaded", {"[download] /o/a b.mp3 has already been downloaded"}, "/o/a b.mp3"},
      {"already downloaded and merged", {"[download] /o/a.mp4 has already been downloaded and merged"}, "/o/a.mp4"},
      {"file names with quotes and Chinese",
       {"[download] Destination: /o/\"引号\".f1.mp4", "[download] Destination: /o/\"引号\".f2.m4a",
        "[Merger] Merging formats into \"/o/\"引号\".mp4\""},
       "/o/\"引号\".mp4"},
  };
  for (const auto& c : cases) {
    auto result = observe(c.lines);
    // Holds for the unmerged streams as well: something was announced there although no final file
    // follows from it.
    EXPECT_TRUE(result.announced_anything()) << c.name;
    EXPECT_EQ(result.final_file(), c.file) << c.name;
  }
}

// Subtitles and covers are files of the job's (a cancel removes them) but never its result.
TEST(AnnouncedResult, ExtraFilesAreNamedButAreNotTheResult) {
  AnnouncedResult result;
  EXPECT_EQ(result.observe("[info] Writing video subtitles to: /o/a.zh-CN.srt"), "/o/a.zh-CN.srt");
  EXPECT_EQ(result.observe("[info] Writing video thumbnail 0 to: /o/a.webp"), "/o/a.webp");
  // The line names the source and the new format, so the path is derived: the last extension alone
  // is replaced, and a.b.webp becomes a.b.jpg.
  EXPECT_EQ(result.observe("[ThumbnailsConvertor] Converting thumbnail \"/o/a.b.webp\" to jpg"), "/o/a.b.jpg");
  EXPECT_EQ(result.observe("[info] Writing video subtitles to:"), std::nullopt);
  EXPECT_FALSE(result.announced_anything());
  result.observe("[download] Destination: /o/a.mp4");
  EXPECT_EQ(result.final_file(), "/o/a.mp4");
}

TEST(AnnouncedResult, NothingAnnounced) {
  auto result =
      observe({"[generic] Extracting URL: http://x", "[info] x: Downloading 1 format(s): 0", "[download] 5.0%"});
  EXPECT_FALSE(result.announced_anything());
  EXPECT_EQ(result.final_file(), std::nullopt);
}

TEST(AnnouncedResult, FailureTextPrefersTheLastErrorThenTheLastWarning) {
  // The later error wins over the earlier one, and the warning between them is ignored. The exit
  // status shows up only when there is neither.
  EXPECT_EQ(observe({"ERROR: first", "WARNING: w", "ERROR: second", "[download] x"}).failure_text(1), "ERROR: second");
  EXPECT_EQ(observe({"WARNING: one", "WARNING: two"}).failure_text(0), "WARNING: two");
  EXPECT_EQ(observe({"[download] x"}).failure_text(-9), "yt-dlp 退出码 -9");
  std::string long_error = "ERROR: " + std::string(200, 'e');
  // The text is cut to 150 characters: "ERROR: " takes 7, so 143 of the 200 letters remain.
  EXPECT_EQ(observe({long_error}).failure_text(1), long_error.substr(0, 150));
}

}  // namespace
}  // namespace velmo
