// The download run's output reader: the notices it hands on besides progress.

#include "engine/download_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmo {
namespace {

// Keeps progress reports and notices in the order they arrive. Items and part offers are dropped,
// as the tests below look at notices only.
struct NoticeRecorder : JobEvents {
  void progress(JobId, const ProgressReport& report) override { reports.push_back(report); }
  void add_item(JobId, const HistoryItem&) override {}
  void choose_parts(JobId, const PartsOffer&) override {}
  void notice(JobId, const Notice& notice) override { notices.push_back(notice); }
  std::vector<ProgressReport> reports;
  std::vector<Notice> notices;
};

// yt-dlp 2023.03.04's line for a site video whose better formats need a login.
const std::string kLoginLine =
    "[BiliBili] Format(s) 1080P 高清 are missing; you have to login or become premium member to download them. "
    "Use --cookies-from-browser or --cookies for the authentication. See  "
    "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to manually pass cookies";

// The same line of later releases (2026.08.19).
const std::string kPremiumLine =
    "[BiliBili] Format(s) 1080P 高清, 1080P 60帧 are missing; you have to become a premium member to download them. "
    "Use --cookies-from-browser or --cookies for the authentication. See  "
    "https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-pass-cookies-to-yt-dlp  for how to manually pass cookies";

// Runs a whole output through one reader and returns the notices it handed on. The recorder is
// declared before the reader that reports to it, and so outlives it.
std::vector<Notice> notices_for(const std::string& output) {
  NoticeRecorder recorder;
  DownloadOutput reader("⬇ 下载视频", recorder, 1);
  // Two-byte pieces split the line and its UTF-8 characters across reads.
  for (std::size_t at = 0; at < output.size(); at += 2) reader.feed(std::string_view(output).substr(at, 2));
  // A last line without a line break is known to be complete only now, so a login line at the very
  // end depends on this call.
  reader.finish();
  return recorder.notices;
}

TEST(DownloadOutput, LoginLineBecomesOneNoticePerRun) {
  // The login line comes twice among ordinary lines, ended once by a carriage return and line feed
  // and once by a line feed alone. The one notice expected holds no carriage return.
  const std::string run = "[BiliBili] Extracting URL: https://www.bilibili.com/video/BV1xx411c7mD\n" + kLoginLine +
                          "\r\n[info] BV1xx411c7mD: Downloading 1 format(s): 100024+30280\n" + kLoginLine +
                          "\n[download]  50.0% of 1.00MiB at 1.00MiB/s ETA 00:01\n";
  const auto notices = notices_for(run);
  // Stops the test before notices[0] is read from an empty list.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], (Notice{"login", kLoginLine}));
}

TEST(DownloadOutput, LoginLineWithoutLineBreakAtTheEnd) {
  EXPECT_EQ(notices_for(kLoginLine), (std::vector<Notice>{{"login", kLoginLine}}));
}

TEST(DownloadOutput, EitherReleasesWordingIsOneNotice) {
  // Both wordings count as the same notice, so whichever comes first is kept and the other is
  // dropped.
  EXPECT_EQ(notices_for(kPremiumLine + "\n" + kLoginLine + "\n"), (std::vector<Notice>{{"login", kPremiumLine}}));
  EXPECT_EQ(notices_for(kLoginLine + "\n" + kPremiumLine + "\n"), (std::vector<Notice>{{"login", kLoginLine}}));
}

TEST(DownloadOutput, OtherLinesGiveNoNotice) {
  // These are near misses. After "are missing" the line must go on to the login or premium
  // membership, in that order: the fifth line holds both phrases, but the premium one comes first.
  for (const std::string& line : {
           std::string("[info] BV1: Downloading 1 format(s): 100024+30280"),
           std::string("WARNING: [BiliBili] unable to extract; please report this issue"),
           std::string("[BiliBili] Format(s) 1080P 高清 are missing"),
           std::string("[BiliBili] Format(s) 1080P 高清 are missing; you have to wait"),
           std::string("[BiliBili] 1: premium member to download them; Format(s) 4K are missing; you have to wait"),
           std::string("ERROR: [BiliBili] 1: This video may be deleted or geo-restricted. You might want to try a VPN "
                       "or a proxy server (with --proxy)"),
       })
    EXPECT_TRUE(notices_for(line + "\n").empty()) << line;
}

}  // namespace
}  // namespace velmo
