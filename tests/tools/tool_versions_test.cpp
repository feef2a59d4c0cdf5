/*
 * Pins down how a finished or failed run of yt-dlp or ffmpeg becomes a version record. A run is
 * either a CapturedRun or a ProcessError, and the readers turn both into a record, with a message
 * when no version could be had. The date and age in the yt-dlp record follow the rules tested
 * first on release_date and days_since_epoch. No tool is started here: the runs are written out by
 * hand, and the current day is passed in as a number so that ages stay fixed.
 */
#include "tools/tool_versions.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using platform::CapturedRun;
using platform::ProcessError;

TEST(ToolVersions, ReleaseDateOnlyFromADateShapedVersion) {
  // A version that is not a real date gives an empty string. The day is checked against the
  // calendar: 29 February exists in 2024 but not in 2023.
  const std::pair<const char*, const char*> cases[] = {
      {"2023.03.04", "2023-03-04"}, {"2024.12.23.232653", "2024-12-23"},  // nightly builds add the time
      {"2024.02.29", "2024-02-29"}, {"2023.02.29", ""},                   // no such day
      {"2023.13.01", ""},           {"2023.3.4", ""},
      {"2023.03.04-dev", ""},       {"1.2.3", ""},
      {"abcd.ef.gh", ""},           {"", ""},
  };
  for (const auto& [version, date] : cases) EXPECT_EQ(release_date(version), date) << version;
}

TEST(ToolVersions, DaysSinceEpoch) {
  EXPECT_EQ(days_since_epoch("1970-01-01"), 0);
  // 53 years of 365 days are 19345, 13 leap days make 19358, and 31 + 28 + 3 days of 2023 make
  // 19420.
  EXPECT_EQ(days_since_epoch("2023-03-04"), 19420);
  EXPECT_EQ(days_since_epoch("2023-03-4"), std::nullopt);
  EXPECT_EQ(days_since_epoch("2023-02-30"), std::nullopt);
  // The result moves with the day the test runs on, so there is only a lower bound to check.
  EXPECT_GT(today_days(), *days_since_epoch("2024-01-01"));
}

TEST(ToolVersions, YtdlpRuns) {
  // From 4 March to 2 June is 27 + 30 + 31 + 2 = 90 days, the age expected below.
  const long today = *days_since_epoch("2023-06-02");
  struct Case {
    const char* name;
    VersionRun run;
    YtdlpVersion expected;
  };
  // The version is the first line of output that is not blank, trimmed. A failed run is described
  // by its exit status and the last line of its error text, and a ProcessError passes its message
  // on unchanged.
  const Case cases[] = {
      {"old release", CapturedRun{0, "2023.03.04\n", ""}, {"/t/yt-dlp", "2023.03.04", "2023-03-04", 90, ""}},
      {"blank lines and CRLF first",
       CapturedRun{0, "\r\n  2023.06.01\r\n", ""},
       {"/t/yt-dlp", "2023.06.01", "2023-06-01", 1, ""}},
      {"not a date", CapturedRun{0, "1.2.3-custom\n", ""}, {"/t/yt-dlp", "1.2.3-custom", "", std::nullopt, ""}},
      {"no output", CapturedRun{0, "", "warning only\n"}, {"/t/yt-dlp", "", "", std::nullopt, "没有输出版本号"}},
      {"failed",
       CapturedRun{2, "", "Traceback\nImportError: no module\n"},
       {"/t/yt-dlp", "", "", std::nullopt, "退出码 2: ImportError: no module"}},
      {"could not start",
       ProcessError{"无法启动 /t/yt-dlp: No such file or directory"},
       {"/t/yt-dlp", "", "", std::nullopt, "无法启动 /t/yt-dlp: No such file or directory"}},
      {"undecodable bytes are dropped",
       CapturedRun{0, "2023.03.04\xff\n", ""},
       {"/t/yt-dlp", "2023.03.04", "2023-03-04", 90, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_ytdlp_version("/t/yt-dlp", c.run, today), c.expected) << c.name;
}

TEST(ToolVersions, AVersionLineIsCutShort) {
  auto read = read_ytdlp_version("y", CapturedRun{0, std::string(5000, '7') + "\n", ""}, 0);
  EXPECT_EQ(read.version.size(), 120u);
}

TEST(ToolVersions, FfmpegRuns) {
  struct Case {
    const char* name;
    VersionRun run;
    FfmpegVersion expected;
  };
  // The word after "ffmpeg version" is taken; a first line that opens otherwise is kept whole.
  const Case cases[] = {
      {"debian",
       CapturedRun{0, "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\nbuilt with gcc\n",
                   ""},
       {"/f", "5.1.9-0+deb12u1", ""}},
      {"git build", CapturedRun{0, "ffmpeg version N-113000-gabc Copyright\n", ""}, {"/f", "N-113000-gabc", ""}},
      {"other first line", CapturedRun{0, "avconv 12\n", ""}, {"/f", "avconv 12", ""}},
      {"failed", CapturedRun{1, "", "Illegal instruction\n"}, {"/f", "", "退出码 1: Illegal instruction"}},
      {"timed out", ProcessError{"命令超过 20 秒未结束，已终止: /f"}, {"/f", "", "命令超过 20 秒未结束，已终止: /f"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_ffmpeg_version("/f", c.run), c.expected) << c.name;
}

}  // namespace
}  // namespace velmo
