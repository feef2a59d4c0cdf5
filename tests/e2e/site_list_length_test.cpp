// How long a list is, read from the list pages the real yt-dlp fetches from the
// loopback replica of the site (list_pages_command): the count the found report
// gives when a list is longer than the listing takes.

#include <gtest/gtest.h>

#include <variant>

#include "engine/commands.hpp"
#include "engine/list_titles.hpp"
#include "engine/site_list.hpp"
#include "job_harness.hpp"
#include "platform/process.hpp"
#include "site_replica.hpp"
#include "text/unicode_text.hpp"

namespace velmo::e2e {
namespace {

TEST(SiteListLength, TheListsPagesCountItsVideos) {
  SiteReplica replica;
  auto version = platform::run_captured(ytdlp_command(ytdlp_under_test(), {"--version"}), std::chrono::seconds(60), 0);
  const auto* version_run = std::get_if<platform::CapturedRun>(&version);
  ASSERT_NE(version_run, nullptr);
  const bool debian = version_run->out.starts_with("2023.03.04");
  const struct {
    const char* typed;
    bool debian_knows_it;
    std::size_t total;
  } cases[] = {
      {"https://space.bilibili.com/4000001/channel/collectiondetail?sid=5002", true, 1000},
      {"https://space.bilibili.com/4000001/favlist?fid=7002", false, 1000},
      {"https://space.bilibili.com/4000001/upload/video", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    if (debian && !c.debian_knows_it) continue;
    const auto list = recognise_list(c.typed);
    ASSERT_TRUE(list);
    auto outcome =
        platform::run_captured(list_pages_command(ytdlp_under_test(), list->link, {}), std::chrono::seconds(120), 0);
    const auto* run = std::get_if<platform::CapturedRun>(&outcome);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->exit_status, 0) << run->err;
    const std::string out = text::normalize_line_breaks(text::decode_utf8_lossy(run->out + run->err));
    EXPECT_EQ(listed_total(out), c.total);
  }
}

}  // namespace
}  // namespace velmo::e2e
