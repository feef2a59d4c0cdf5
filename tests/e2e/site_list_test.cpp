// Whole lists through the video site's own list extractors in the real yt-dlp,
// against the loopback replica of the site: the listing command the engine builds,
// run as the program runs it, and read by the engine. Debian's 2023.03.04 knows only
// collections (in their old link form, which the engine always gives) and an
// uploader's videos; for the others the failure asks for a newer yt-dlp.

#include <gtest/gtest.h>

#include <fstream>
#include <variant>

#include "engine/commands.hpp"
#include "engine/list_run.hpp"
#include "engine/site_list.hpp"
#include "job_harness.hpp"
#include "platform/process.hpp"
#include "site_replica.hpp"
#include "text/unicode_text.hpp"

namespace velmo::e2e {
namespace {

constexpr auto kListingLimit = std::chrono::seconds(120);

bool is_debian_release(const ToolCommand& ytdlp) {
  auto outcome = platform::run_captured(ytdlp_command(ytdlp, {"--version"}), std::chrono::seconds(60), 0);
  const auto* run = std::get_if<platform::CapturedRun>(&outcome);
  if (run == nullptr) throw std::runtime_error("yt-dlp --version did not run");
  return run->out.starts_with("2023.03.04");
}

std::variant<ListListing, ListFailure> list_through_replica(const std::string& typed,
                                                            const DownloadOptions& options = {}) {
  const std::optional<ListLink> list = recognise_list(typed);
  if (!list) throw std::runtime_error("not a list: " + typed);
  auto outcome =
      platform::run_captured(list_listing_command(ytdlp_under_test(), list->link, options), kListingLimit, 0);
  const auto* run = std::get_if<platform::CapturedRun>(&outcome);
  if (run == nullptr) throw std::runtime_error("the listing did not finish: " + typed);
  auto decoded = [](const std::string& bytes) { return text::normalize_line_breaks(text::decode_utf8_lossy(bytes)); };
  return list_run_result(list->kind, run->exit_status, decoded(run->out), decoded(run->err));
}

std::vector<std::string> links_of(const ListListing& listing) {
  std::vector<std::string> links;
  for (const ListEntry& entry : listing.entries) {
    // The site's list extractors name only each entry's link in a flat listing.
    EXPECT_EQ(entry.title, "") << entry.link;
    EXPECT_EQ(entry.duration, std::nullopt) << entry.link;
    links.push_back(entry.link);
  }
  return links;
}

std::vector<std::string> watch_links(const std::vector<std::string>& ids) {
  std::vector<std::string> links;
  for (const std::string& id : ids) links.push_back(watch_link(id));
  return links;
}

// The replica's 1,000 synthetic ids, in order.
std::vector<std::string> big_list() {
  std::vector<std::string> ids;
  for (int n = 1; n <= 1000; ++n) {
    std::string number = std::to_string(n);
    ids.push_back("BV1Fav" + std::string(6 - number.size(), '0') + number);
  }
  return ids;
}

struct ListCase {
  const char* name;
  const char* typed;
  bool debian_knows_it;
  const char* title;
  std::vector<std::string> ids;
};

class SiteLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(SiteLists, ListedInOrderOrANewerYtdlpAskedFor) {
  const ListCase& c = GetParam();
  SiteReplica replica;
  const auto result = list_through_replica(c.typed);
  if (is_debian_release(ytdlp_under_test()) && !c.debian_knows_it) {
    const auto* failure = std::get_if<ListFailure>(&result);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, ListFailureKind::needs_newer_ytdlp);
    EXPECT_TRUE(failure->text.starts_with("需要新版 yt-dlp")) << failure->text;
    return;
  }
  const auto* listing = std::get_if<ListListing>(&result);
  ASSERT_NE(listing, nullptr) << std::get<ListFailure>(result).text;
  EXPECT_EQ(listing->title, c.title);
  EXPECT_EQ(links_of(*listing), watch_links(c.ids));
  EXPECT_TRUE(replica.refused().empty()) << replica.refused().front();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SiteLists,
    ::testing::Values(ListCase{"CollectionNewForm",
                               "https://space.bilibili.com/4000001/lists/5001?type=season",
                               true,
                               "合集·回环测试合集",
                               {replica::kOnePart, replica::kLoginOnly}},
                      ListCase{"CollectionOfAThousand",
                               "https://space.bilibili.com/4000001/channel/collectiondetail?sid=5002", true,
                               "合集·千条合集", big_list()},
                      ListCase{"Series",
                               "https://space.bilibili.com/4000001/channel/seriesdetail?sid=6001",
                               false,
                               "回环测试系列",
                               {replica::kThreeParts, replica::kOnePart}},
                      ListCase{"Favourites",
                               "https://space.bilibili.com/4000001/favlist?fid=7001",
                               false,
                               "回环测试收藏夹",
                               {replica::kLoginOnly, replica::kLongEmoji, replica::kOnePart}},
                      ListCase{"FavouritesOfAThousand", "https://www.bilibili.com/medialist/detail/ml7002", false,
                               "千条收藏夹", big_list()},
                      // The uploads have no title of their own.
                      ListCase{"Uploads",
                               "https://space.bilibili.com/4000001/upload/video",
                               true,
                               "",
                               {replica::kLongEmoji, replica::kThreeParts, replica::kOnePart}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(SiteWatchLater, NeedsALoginAndListsWithIt) {
  SiteReplica replica;
  TempFolder temp;
  const bool debian = is_debian_release(ytdlp_under_test());
  const auto guest = list_through_replica("https://www.bilibili.com/watchlater/#/list");
  const auto* refused = std::get_if<ListFailure>(&guest);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->kind, debian ? ListFailureKind::needs_newer_ytdlp : ListFailureKind::needs_login) << refused->text;

  const std::filesystem::path cookies = temp / "cookies.txt";
  std::ofstream(cookies)
      << "# Netscape HTTP Cookie File\n.bilibili.com\tTRUE\t/\tFALSE\t0\tSESSDATA\tvelmo-test-login\n";
  DownloadOptions options;
  options.cookies = {CookieMode::file, "", "", cookies.string()};
  const auto member = list_through_replica("https://www.bilibili.com/watchlater", options);
  if (debian) {
    ASSERT_TRUE(std::holds_alternative<ListFailure>(member));
    EXPECT_EQ(std::get<ListFailure>(member).kind, ListFailureKind::needs_newer_ytdlp);
    return;
  }
  const auto* listing = std::get_if<ListListing>(&member);
  ASSERT_NE(listing, nullptr) << std::get<ListFailure>(member).text;
  EXPECT_EQ(listing->title, "稍后再看");
  EXPECT_EQ(links_of(*listing), watch_links({replica::kThreeParts, replica::kOnePart}));
}

}  // namespace
}  // namespace velmo::e2e
