// Whole lists through the video site's own list extractors in the real yt-dlp,
// against the loopback replica of the site: the listing command the engine builds,
// run as the program runs it, and read by the engine. Debian's 2023.03.04 knows only
// collections (in their old link form, which the engine always gives) and an
// uploader's videos; for the others the failure asks for a newer yt-dlp.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <variant>

#include "engine/commands.hpp"
#include "engine/job.hpp"
#include "engine/job_control.hpp"
#include "engine/list_run.hpp"
#include "engine/site_list.hpp"
#include "job_harness.hpp"
#include "platform/process.hpp"
#include "site_replica.hpp"
#include "text/unicode_text.hpp"

namespace velmo::e2e {
namespace {

// Allowance for one listing run. Both the short lists and the ones of a thousand videos have to
// fit in it, since list_through_replica throws when no finished run comes back.
constexpr auto kListingLimit = std::chrono::seconds(120);

// Starts the tool once per call and looks at the beginning of its output, so the line break after
// the version does not matter. It throws when there is no finished run: a tool that could not be
// asked must not pass for a newer release, because the tests choose their expectations by this
// answer.
bool is_debian_release(const ToolCommand& ytdlp) {
  auto outcome = platform::run_captured(ytdlp_command(ytdlp, {"--version"}), std::chrono::seconds(60), 0);
  const auto* run = std::get_if<platform::CapturedRun>(&outcome);
  if (run == nullptr) throw std::runtime_error("yt-dlp --version did not run");
  return run->out.starts_with("2023.03.04");
}

// Takes a typed link the way the program does: recognise it, build the listing command from the
// recognised link, run it, let the engine read the output. The caller must hold a live
// SiteReplica, because its constructor sets the configuration that routes yt-dlp to the loopback.
// Problems of the setup throw, since gtest's ASSERT macros cannot be used in a function that
// returns a value; a listing that ran and failed comes back as a ListFailure.
std::variant<ListListing, ListFailure> list_through_replica(const std::string& typed,
                                                            const DownloadOptions& options = {}) {
  const std::optional<ListLink> list = recognise_list(typed);
  if (!list) throw std::runtime_error("not a list: " + typed);
  auto outcome =
      platform::run_captured(list_listing_command(ytdlp_under_test(), list->link, options), kListingLimit, 0);
  // A nonzero exit status still counts as a finished run here. It is passed on to list_run_result,
  // which is how the tests get to see failures such as a missing login.
  const auto* run = std::get_if<platform::CapturedRun>(&outcome);
  if (run == nullptr) throw std::runtime_error("the listing did not finish: " + typed);
  auto decoded = [](const std::string& bytes) { return text::normalize_line_breaks(text::decode_utf8_lossy(bytes)); };
  return list_run_result(list->kind, run->exit_status, decoded(run->out), decoded(run->err), list->link);
}

// Keeps the order and any duplicates of the listing, so comparing with watch_links checks both.
// The expectations inside are not fatal: an entry with a title or duration fails the test, but its
// link is still collected.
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

// The expected side of the comparison with links_of: one watch link for each id, in the given
// order.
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
    // Pads the number to six digits: 7 gives BV1Fav000007 and 1000 gives BV1Fav001000. The number
    // has at most four digits here, so the unsigned subtraction cannot wrap.
    ids.push_back("BV1Fav" + std::string(6 - number.size(), '0') + number);
  }
  return ids;
}

// One list and what its listing must give. The name becomes part of the test's name, so it has to
// be unique in the suite and made of letters and digits. The title and the ids are compared
// exactly, with the ids in list order.
struct ListCase {
  const char* name;
  const char* typed;
  bool debian_knows_it;
  const char* title;
  std::vector<std::string> ids;
};

class SiteLists : public ::testing::TestWithParam<ListCase> {};

// Each case has one of two outcomes, chosen by the release under test: a failure asking for a
// newer yt-dlp, or the complete list. The replica must be constructed before the listing starts
// and stay alive until its refused requests have been read.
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
  // The streamed text is evaluated only when the assertion fails. The variant then holds the
  // ListFailure, so std::get cannot throw.
  ASSERT_NE(listing, nullptr) << std::get<ListFailure>(result).text;
  EXPECT_EQ(listing->title, c.title);
  EXPECT_EQ(links_of(*listing), watch_links(c.ids));
  // A correct list is not enough: the replica must also have had no request for a host it does not
  // serve or with a signature that did not hold. The call to front() runs only when there is such
  // a request.
  EXPECT_TRUE(replica.refused().empty()) << replica.refused().front();
}

// Collections and favourites each appear under two spellings of their link, so recognise_list is
// tested on both. The lists of a thousand show that the listing goes on to the end and keeps its
// order over that length.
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

// Lists the same page twice, first as a guest and then with a cookie file. The guest run has to
// fail for the login and not for something else, otherwise the second run would not show that the
// cookie made the difference. The Debian release asks for a newer yt-dlp both times, as a login
// does not teach it this kind of list.
TEST(SiteWatchLater, NeedsALoginAndListsWithIt) {
  SiteReplica replica;
  TempFolder temp;
  const bool debian = is_debian_release(ytdlp_under_test());
  const auto guest = list_through_replica("https://www.bilibili.com/watchlater/#/list");
  const auto* refused = std::get_if<ListFailure>(&guest);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->kind, debian ? ListFailureKind::needs_newer_ytdlp : ListFailureKind::needs_login) << refused->text;

  const std::filesystem::path cookies = temp / "cookies.txt";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before yt-dlp opens it. The fields must be separated by tabs, and the leading dot of the
  // domain makes the cookie valid for the site's subdomains too.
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

// What one job told the page, kept as values.
class RecordedJob final : public JobEvents {
 public:
  // Each override appends a copy, so the values outlive the call and keep the order in which the
  // job sent them. The tests rely on that order when they take the last report as the job's
  // outcome.
  void progress(JobId, const ProgressReport& report) override { reports.push_back(report); }
  void add_item(JobId, const HistoryItem& item) override { items.push_back(item); }
  void choose_parts(JobId, const PartsOffer& offer) override { offers.push_back(offer); }

  std::vector<ProgressReport> reports;
  std::vector<HistoryItem> items;
  std::vector<PartsOffer> offers;
};

// One job on this thread, to its end.
RecordedJob run_site_job(const std::string& link, const std::string& folder, PartsHandling parts, int item = 0) {
  std::filesystem::create_directories(folder);
  JobTools tools;
  tools.ytdlp = ytdlp_under_test();
  RecordedJob events;
  JobControl control;
  // The events and the control are locals passed to the job, which is sound because run_job works
  // on this thread and has ended when it returns.
  run_job(JobRequest{link, folder, false, parts, item}, tools, 1, events, control);
  return events;
}

// How an offered entry is to be downloaded: its link, its item, whether it starts chosen.
struct Offered {
  std::string link;
  int item = 0;
  // With these defaults an expected entry written as a link alone means item 0 and chosen, which
  // is how most rows of the table below are written.
  bool chosen = true;

  // Lets EXPECT_EQ compare whole vectors of entries, with the item and the chosen mark counting as
  // much as the link.
  bool operator==(const Offered&) const = default;
};

// gtest finds this operator when a comparison fails and prints the entries readably instead of as
// raw bytes. An entry that starts chosen gets no remark; the others end in "unchosen".
std::ostream& operator<<(std::ostream& out, const Offered& offered) {
  return out << offered.link << " item " << offered.item << (offered.chosen ? "" : " unchosen");
}

// Reduces the job's single offer to the three fields the tests compare. With no offer, or more
// than one, it records a failure and returns an empty list, so the test goes on to its next
// checks. The last report's detail is added because it usually tells why no offer came.
std::vector<Offered> offered_entries(const RecordedJob& job) {
  std::vector<Offered> offered;
  if (job.offers.size() != 1) {
    ADD_FAILURE() << "offers: " << job.offers.size()
                  << (job.reports.empty() ? "" : ", last report: " + job.reports.back().detail);
    return offered;
  }
  for (const VideoPart& part : job.offers.front().parts) offered.push_back({part.link, part.item, part.chosen});
  return offered;
}

// A typed link and the entries the page must be offered for it, in order. The name has to suit a
// gtest name, as in ListCase.
struct OfferCase {
  const char* name;
  const char* typed;
  bool debian_knows_it;
  std::vector<Offered> entries;
};

// A std::string, so that it can be joined to literals. The typed fields of the tables are plain
// pointers and spell the same id out, since a pointer into a joined temporary would dangle.
const std::string kInteractive = "BV1St3inG4te";

class SiteKindsOffered : public ::testing::TestWithParam<OfferCase> {};

// Runs a job that stops at the offer and compares what was offered, then checks that no item was
// reported and no file is visible in the folder. On the Debian release the kinds it does not know
// must end in a failed report, with no offer made.
TEST_P(SiteKindsOffered, EachEntryWithItsOwnLinkOrItsPlace) {
  const OfferCase& c = GetParam();
  SiteReplica replica;
  TempFolder temp;
  const RecordedJob job = run_site_job(c.typed, (temp / "out").string(), PartsHandling::offer_to_page);
  if (is_debian_release(ytdlp_under_test()) && !c.debian_knows_it) {
    // 2023.03.04 sees no branches: the interactive video is one video to it.
    if (c.typed == "https://www.bilibili.com/video/" + kInteractive) GTEST_SKIP();
    ASSERT_FALSE(job.reports.empty());
    EXPECT_EQ(job.reports.back().stage, JobStage::failed);
    EXPECT_TRUE(job.reports.back().detail.starts_with("需要新版 yt-dlp")) << job.reports.back().detail;
    EXPECT_TRUE(job.offers.empty());
    return;
  }
  EXPECT_EQ(offered_entries(job), c.entries);
  EXPECT_TRUE(job.items.empty());
  EXPECT_TRUE(visible_entries(temp / "out").empty()) << "nothing is downloaded before the entries are chosen";
}

// An entry is addressed in one of two ways. Most have a link of their own and item 0; the branches
// of the interactive video share one link and differ by their place, counted from 1. In the play
// page case the bvid in the typed link is kOnePart, so that entry alone starts chosen and the
// other two are offered unchosen.
INSTANTIATE_TEST_SUITE_P(Kinds, SiteKindsOffered,
                         ::testing::Values(OfferCase{"BangumiSeason",
                                                     "https://www.bilibili.com/bangumi/play/ss48001",
                                                     false,
                                                     {{"https://www.bilibili.com/bangumi/play/ep480011"},
                                                      {"https://www.bilibili.com/bangumi/play/ep480012"},
                                                      {"https://www.bilibili.com/bangumi/play/ep480013"}}},
                                           // The episode not bought is not listed.
                                           OfferCase{"CourseSeason",
                                                     "https://www.bilibili.com/cheese/play/ss59001",
                                                     false,
                                                     {{"https://www.bilibili.com/cheese/play/ep590011"}}},
                                           OfferCase{"AudioAlbum",
                                                     "https://www.bilibili.com/audio/am9101",
                                                     true,
                                                     {{"https://www.bilibili.com/audio/au90001"},
                                                      {"https://www.bilibili.com/audio/au90002"}}},
                                           OfferCase{"UploaderAudio",
                                                     "https://space.bilibili.com/4000001/audio",
                                                     true,
                                                     {{"https://www.bilibili.com/audio/au90003"},
                                                      {"https://www.bilibili.com/audio/au90001"}}},
                                           OfferCase{"FavouritesPlayPageNamingOneVideo",
                                                     "https://www.bilibili.com/list/ml7001?bvid=BV1oNe4y1P7a",
                                                     false,
                                                     {{watch_link(replica::kLoginOnly), 0, false},
                                                      {watch_link(replica::kLongEmoji), 0, false},
                                                      {watch_link(replica::kOnePart)}}},
                                           // Its branches are no parts: the site's list of parts has one.
                                           OfferCase{"InteractiveVideo",
                                                     "https://www.bilibili.com/video/BV1St3inG4te",
                                                     false,
                                                     {{watch_link(kInteractive), 1}, {watch_link(kInteractive), 2}}},
                                           // The post's video, in three parts: the parts of the video's own link.
                                           OfferCase{"DynamicPost",
                                                     "https://t.bilibili.com/1000000000000000001",
                                                     false,
                                                     {{watch_link(replica::kThreeParts) + "?p=1"},
                                                      {watch_link(replica::kThreeParts) + "?p=2"},
                                                      {watch_link(replica::kThreeParts) + "?p=3"}}}),
                         [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// Requests are recorded as "<host> <path>", so a prefix of host, space and path finds everything
// below that path. The closing slash in a path such as /BV1St3inG4te/1/ keeps branch 1 from also
// matching a branch 10. The requests are copied into a local because begin and end must belong to
// the same vector.
bool media_fetched(const SiteReplica& replica, const std::string& path) {
  const std::string prefix = "upos-sz-mirrorcos.bilivideo.com " + path;
  const auto requests = replica.requests();
  return std::any_of(requests.begin(), requests.end(), [&](const std::string& r) { return r.starts_with(prefix); });
}

// An entry to download without its neighbours. Item 0 means the link alone names it; a higher
// number is its place in what the link leads to.
struct ChosenCase {
  const char* name;
  const char* link;
  int item;
  const char* title_part;   // in the one file's name
  const char* not_fetched;  // media of another entry of the same list or video; "" for none
};

class SiteChosenEntry : public ::testing::TestWithParam<ChosenCase> {};

// Checks from three sides that one entry was taken: one item reported, one visible file in the
// folder, and no media requested for the neighbour the case names. The last check catches a
// download that was fetched and then thrown away, which the folder would not show.
TEST_P(SiteChosenEntry, DownloadsOnlyItself) {
  const ChosenCase& c = GetParam();
  if (is_debian_release(ytdlp_under_test())) GTEST_SKIP() << "2023.03.04 does not know these kinds";
  SiteReplica replica;
  TempFolder temp;
  const std::string folder = (temp / "out").string();
  const RecordedJob job = run_site_job(c.link, folder, PartsHandling::download_each, c.item);
  ASSERT_EQ(job.items.size(), 1U) << (job.reports.empty() ? "" : job.reports.back().detail);
  EXPECT_NE(job.items.front().file.find(c.title_part), std::string::npos) << job.items.front().file;
  EXPECT_EQ(visible_entries(folder), std::vector<std::string>{job.items.front().file});
  // The empty text has to be skipped: as a path it would match any request to the media host,
  // including those for the chosen entry itself.
  if (*c.not_fetched != '\0') {
    EXPECT_FALSE(media_fetched(replica, c.not_fetched));
  }
}

// The places follow the order the lists are offered in. Favourites 7001 holds kLoginOnly,
// kLongEmoji and kOnePart, so item 3 is kOnePart, and the media that must stay untouched is that
// of kLongEmoji, the second entry. For the interactive video, item 2 is asked for and branch 1
// must not be fetched.
INSTANTIATE_TEST_SUITE_P(
    Entries, SiteChosenEntry,
    ::testing::Values(ChosenCase{"BangumiEpisodeByItsLink", "https://www.bilibili.com/bangumi/play/ep480012", 0,
                                 "雨中的约定", ""},
                      ChosenCase{"InteractiveBranchByItsPlace", "https://www.bilibili.com/video/BV1St3inG4te", 2,
                                 "结局", "/BV1St3inG4te/1/"},
                      ChosenCase{"PlayPageEntryByItsPlace", "https://www.bilibili.com/list/ml7001", 3, "单集测试视频",
                                 "/BV1EmOj1T1tL/"}),
    [](const ::testing::TestParamInfo<ChosenCase>& info) { return std::string(info.param.name); });

// The danmaku run of an entry by its place asks for that entry's danmaku only.
TEST(SiteChosenEntryExtras, ABranchFetchesOnlyItsOwnDanmaku) {
  if (is_debian_release(ytdlp_under_test())) GTEST_SKIP() << "2023.03.04 sees no branches";
  SiteReplica replica;
  TempFolder temp;
  const std::string folder = (temp / "out").string();
  std::filesystem::create_directories(folder);
  // Set up by hand instead of through run_site_job, which makes its own tools and leaves the
  // danmaku option as it is by default.
  JobTools tools;
  tools.ytdlp = ytdlp_under_test();
  tools.options.extras.danmaku = true;
  RecordedJob job;
  JobControl control;
  run_job(JobRequest{"https://www.bilibili.com/video/" + kInteractive, folder, false, PartsHandling::download_each, 2},
          tools, 1, job, control);
  ASSERT_EQ(job.items.size(), 1U) << (job.reports.empty() ? "" : job.reports.back().detail);
  const auto requests = replica.requests();
  const auto asked = [&](const std::string& xml) {
    return std::any_of(requests.begin(), requests.end(),
                       [&](const std::string& r) { return r.starts_with("comment.bilibili.com /" + xml); });
  };
  // Both checks are needed: the first shows that the danmaku was fetched at all, the second that
  // the other branch was left alone. Without the first, a job that skipped danmaku would satisfy
  // the second.
  EXPECT_TRUE(asked("170500002.xml"));
  EXPECT_FALSE(asked("170500001.xml"));
  EXPECT_EQ(job.items.front().extras.size(), 1U);
}

// The link alone decides the refusal. The replica is there as a witness: its empty request log
// shows that nothing reached the site, and the single report shows that the job announced no other
// stage before failing.
TEST(SiteLiveRoom, RefusedBeforeAnythingRuns) {
  SiteReplica replica;
  TempFolder temp;
  const RecordedJob job =
      run_site_job("https://live.bilibili.com/7734", (temp / "out").string(), PartsHandling::offer_to_page);
  ASSERT_EQ(job.reports.size(), 1U);
  EXPECT_EQ(job.reports.front().stage, JobStage::failed);
  EXPECT_EQ(job.reports.front().phase, "❌ 解析失败");
  EXPECT_EQ(job.reports.front().detail, "暂不支持直播间，请粘贴视频或列表的链接");
  EXPECT_TRUE(job.offers.empty() && job.items.empty());
  EXPECT_TRUE(replica.requests().empty()) << "yt-dlp ran: " << replica.requests().front();
}

}  // namespace
}  // namespace velmo::e2e
