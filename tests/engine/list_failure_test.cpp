/*
 * Checks how the error text of a failed yt-dlp run becomes a kind of failure and a message to
 * show. A link yt-dlp does not know asks for a newer release, a demand to log in gets its own
 * message, and other errors keep yt-dlp's wording. Lists and posts have separate functions because
 * their messages name different things.
 */
#include "engine/list_failure.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

// What a release older than 90 days prints before its error.
const std::string kAgeWarning =
    "WARNING: You are using an outdated version of yt-dlp\n"
    "WARNING: Update it with yt-dlp -U\n";

// An unsupported URL and an error from the [generic] extractor mean the same: yt-dlp has no
// extractor for this list. The age warnings in front must not hide that error.
TEST(ListFailure, AnUnknownListAsksForANewerYtdlp) {
  const char* const errors[] = {
      "ERROR: Unsupported URL: https://space.bilibili.com/1/lists/2?type=series\n",
      "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found (caused by <HTTPError 404>)\n",
  };
  for (const char* error : errors) {
    SCOPED_TRACE(error);
    const ListFailure failure = list_failure(ListKind::series, kAgeWarning + error, "");
    EXPECT_EQ(failure, (ListFailure{ListFailureKind::needs_newer_ytdlp,
                                    "需要新版 yt-dlp：当前的 yt-dlp 还不认识这种列表（系列）"}));
    EXPECT_TRUE(failure.text.starts_with("需要新版 yt-dlp"));
  }
}

// The last argument tells whether the run ended well. "NA" is what yt-dlp prints for a field
// without a value, so it must not pass for a link.
TEST(ListFailure, APostsVideoNotFound) {
  EXPECT_EQ(
      post_failure(kAgeWarning + "ERROR: Unsupported URL: https://t.bilibili.com/1\n", "", false),
      (ListFailure{ListFailureKind::needs_newer_ytdlp, "需要新版 yt-dlp：当前的 yt-dlp 还不认识这种链接（动态）"}));
  const ListFailure other = post_failure("ERROR: [BiliBiliDynamic] 1: No valid video URL found\n", "", false);
  EXPECT_EQ(other.kind, ListFailureKind::other);
  EXPECT_TRUE(other.text.starts_with("ERROR: [BiliBiliDynamic] 1: No valid video URL found")) << other.text;
  // A run that ended well but named no video: the post holds none.
  EXPECT_EQ(post_failure("", "NA\n", true), (ListFailure{ListFailureKind::empty, "这条动态里没有视频"}));
}

TEST(ListFailure, ALoginItNeedsIsSaid) {
  const std::string err =
      "ERROR: [BilibiliWatchlater] You need to login to access your watchlater list. Use --cookies-from-browser or "
      "--cookies for the authentication. See  https://github.com/yt-dlp/yt-dlp/wiki/FAQ for how to pass cookies\n";
  EXPECT_EQ(list_failure(ListKind::watch_later, err, ""),
            (ListFailure{ListFailureKind::needs_login, "需要登录：稍后再看只有登录后才能列出"}));
}

TEST(ListFailure, AnyOtherErrorIsShownAsAProbeError) {
  const char* const errors[] = {
      "ERROR: [BilibiliSpaceVideo] 1: Request failed (-403): 访问权限不足\n",
      "ERROR: [BilibiliCollectionList] Unable to download JSON metadata: HTTP Error 412\n",
      // Only the last error line counts: an earlier "Unsupported URL" is not this run's failure.
      "ERROR: Unsupported URL: https://x/\nERROR: [BilibiliFavoritesList] 7: timed out\n",
  };
  // Each message has to begin at the last error line. In the third case that skips the unsupported
  // URL, which would otherwise ask for a newer yt-dlp.
  for (const char* error : errors) {
    SCOPED_TRACE(error);
    const ListFailure failure = list_failure(ListKind::uploads, error, "");
    EXPECT_EQ(failure.kind, ListFailureKind::other);
    EXPECT_TRUE(failure.text.starts_with("ERROR: [Bilibili")) << failure.text;
  }
  // With no error text, the run's other output is shown instead.
  EXPECT_EQ(list_failure(ListKind::uploads, "", "Traceback: boom").text, "Traceback: boom");
}

TEST(ListFailure, AnEmptyListIsNamed) {
  EXPECT_EQ(empty_list_failure(ListKind::favorites), (ListFailure{ListFailureKind::empty, "这个收藏夹里没有视频"}));
}

}  // namespace
}  // namespace velmo
