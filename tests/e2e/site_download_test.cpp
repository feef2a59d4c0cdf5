// Whole download jobs through the video site's own extractor in the real yt-dlp,
// against the loopback replica of the site: what a user types (a bare BV or av id,
// a watch link with or without a part), videos in several parts, the longest
// titles, and a refused watch page.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "engine/title_cut.hpp"
#include "job_run.hpp"
#include "site_replica.hpp"
#include "text/unicode_text.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;

// Slow enough for a few progress lines a stream, quick enough for many jobs.
constexpr int kRate = 150000;

const ProgressReport kMerge{96, "🔗 合并音视频…", "调用 ffmpeg 合并视频流与音频流", "", ""};
const ProgressReport kExtract{96, "🎵 提取音频…", "调用 ffmpeg 转换为 MP3", "", ""};
const ProgressReport kVerify{98, "✅ 验证文件…", "检查下载结果", "", ""};

std::vector<PageCall> items_of(const std::vector<PageCall>& calls) {
  std::vector<PageCall> items;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(items),
               [](const PageCall& call) { return as_item(call) != nullptr; });
  return items;
}

// One finished download of `title` as the page must see it, from the announce
// report to the item: the found report, the command report, one destination report
// per stream (their percentages between), the post-processing, 98, 100, the item.
void expect_finished_download(const std::vector<PageCall>& calls, const std::string& title, bool audio,
                              const std::string& folder, const std::string& file) {
  ASSERT_GE(calls.size(), 8u);
  EXPECT_EQ(words(*as_report(calls[0])), (ProgressReport{2, "🔍 正在解析视频信息…", "调用 yt-dlp 获取元数据", "", ""}));
  EXPECT_EQ(*as_report(calls[1]), found_report(title, "3.001", "640x360"));
  EXPECT_EQ(words(*as_report(calls[2])), command_report(audio));

  const fs::path result = fs::path(folder) / file;
  ASSERT_TRUE(fs::is_regular_file(result)) << result;
  const std::string size = expected_size_text(fs::file_size(result));
  const std::size_t n = calls.size();
  EXPECT_EQ(words(*as_report(calls[n - 4])), audio ? kExtract : kMerge);
  EXPECT_EQ(words(*as_report(calls[n - 3])), kVerify);
  EXPECT_EQ(words(*as_report(calls[n - 2])), (ProgressReport{100, "✅ 下载完成", file + " · " + size, "", ""}));
  const auto* item = as_item(calls[n - 1]);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(*item, (HistoryItem{file, size, item->time, folder, folder + "/" + file}));

  // The same run as data: its stages in order, and the probe's facts on every report from the found one on.
  const auto facts = found_report(title, "3.001", "640x360").facts;
  std::vector<JobStage> stages;
  for (const auto& call : calls) {
    const auto* report = as_report(call);
    if (report == nullptr) continue;
    if (stages.empty() || stages.back() != report->stage) stages.push_back(report->stage);
    EXPECT_EQ(report->facts, report->stage == JobStage::probing ? std::nullopt : facts) << report->phase;
  }
  EXPECT_EQ(stages, (std::vector<JobStage>{JobStage::probing, JobStage::found, JobStage::downloading,
                                           JobStage::postprocessing, JobStage::verifying, JobStage::done}));

  // Between: a destination report per stream, then its percentages on its part of the scale.
  std::vector<std::string> destinations;
  const std::string phase = phase_text(audio);
  std::size_t percentages = 0;
  for (std::size_t i = 3; i + 4 < n; ++i) {
    const auto* report = as_report(calls[i]);
    ASSERT_NE(report, nullptr);
    if (report->detail.starts_with("正在下载")) {
      destinations.push_back(report->detail);
      EXPECT_EQ(report->pct, Percent(destinations.size() == 1 ? 5 : 50));
    } else {
      ASSERT_FALSE(destinations.empty()) << "a percentage before the first stream";
      EXPECT_TRUE(report->detail.starts_with("整体进度 ")) << report->detail;
      EXPECT_TRUE(report->phase.starts_with(phase + "… ")) << report->phase;
      double low = destinations.size() == 1 ? 5 : 50;
      EXPECT_GE(pct_value(*report), low);
      EXPECT_LE(pct_value(*report), low + 45);
      ++percentages;
    }
  }
  // Stream files carry the format id: 2023.03.04 numbers the formats (f2, f0), later
  // releases take the site's file ids (f30080, f30280).
  const std::string stem = file.substr(0, file.rfind('.'));
  const std::vector<std::vector<std::string>> expected_streams =
      audio ? std::vector<std::vector<std::string>>{{"正在下载视频流: " + stem + ".m4a"}}
            : std::vector<std::vector<std::string>>{
                  {"正在下载视频流: " + stem + ".f2.mp4", "正在下载视频流: " + stem + ".f30080.mp4"},
                  {"正在下载音频流: " + stem + ".f0.m4a", "正在下载音频流: " + stem + ".f30280.m4a"}};
  ASSERT_EQ(destinations.size(), expected_streams.size());
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    EXPECT_NE(std::find(expected_streams[i].begin(), expected_streams[i].end(), destinations[i]),
              expected_streams[i].end())
        << destinations[i];
  }
  EXPECT_GE(percentages, expected_streams.size() * 2);
  const std::vector<std::string> kinds =
      audio ? std::vector<std::string>{"audio"} : std::vector<std::string>{"video", "audio"};
  EXPECT_EQ(stream_types(result), kinds);
}

struct IdCase {
  const char* name;
  const char* typed;
  bool audio;
};

class SiteIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(SiteIds, BareIdThroughTheSiteExtractor) {
  const IdCase& c = GetParam();
  SiteReplica replica(kRate);
  TempFolder temp;
  const std::string folder = temp / "out";
  JobHarness harness;
  JobRecord record = run_job(harness, c.typed, c.audio, folder);
  ASSERT_TRUE(record.ended);
  const std::string file = std::string("单集测试视频") + (c.audio ? ".mp3" : ".mp4");
  expect_finished_download(record.calls, "单集测试视频", c.audio, folder, file);
  EXPECT_EQ(visible_entries(folder), std::vector<std::string>{file});
  // A release that signs its play-info requests signed them as the site checks.
  EXPECT_EQ(replica.refused(), std::vector<std::string>{});
}

const IdCase kIdCases[] = {
    {"BvVideo", replica::kOnePart, false},
    {"AvVideo", replica::kOnePartAv, false},
    {"BvAudio", replica::kOnePart, true},
    {"AvAudio", replica::kOnePartAv, true},
};
INSTANTIATE_TEST_SUITE_P(Replica, SiteIds, ::testing::ValuesIn(kIdCases),
                         [](const auto& info) { return info.param.name; });

const char* const kThreePartTitles[] = {"三集测试视频 p01 第一集 开场", "三集测试视频 p02 第二集 中段",
                                        "三集测试视频 p03 第三集 结尾"};

// The offer of every part of `id` as the page receives it; `titles` in order, each
// part lasting `duration` as the site lists it.
std::string expected_offer(const std::string& folder, JobId job, const std::string& id,
                           const std::vector<std::string>& titles, const std::string& duration) {
  std::string parts;
  for (std::size_t n = 1; n <= titles.size(); ++n) {
    if (n > 1) parts += ",";
    parts += "{'number':" + std::to_string(n) + ",'title':'" + titles[n - 1] + "','duration':'" + duration +
             "','link':'" + watch_link(id) + "?p=" + std::to_string(n) + "'}";
  }
  return "chooseParts({'audio':false,'folder':'" + folder + "','parts':[" + parts + "]}," + std::to_string(job) + ")";
}

bool media_of_part_fetched(const SiteReplica& replica, const std::string& id, int part) {
  const std::string prefix = "upos-sz-mirrorcos.bilivideo.com /" + id + "/" + std::to_string(part) + "/";
  auto requests = replica.requests();
  return std::any_of(requests.begin(), requests.end(), [&](const std::string& r) { return r.starts_with(prefix); });
}

TEST(SiteParts, OfferedToThePageThenTwoChosenPartsAreTwoJobs) {
  SiteReplica replica(kRate);
  TempFolder temp;
  const std::string folder = temp / "out";
  JobHarness harness;
  auto answer = harness.api().jobs().download(replica::kThreeParts, false, folder, PartsHandling::offer_to_page);
  ASSERT_TRUE(answer.ok && answer.id);
  ASSERT_TRUE(harness.wait_until(
      [](const std::vector<std::string>& s) { return !s.empty() && s.back().starts_with("chooseParts("); }, kJobLimit));
  auto scripts = harness.scripts();
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], announce_script(*answer.id));
  auto found = parse_page_call(scripts[1]);
  ASSERT_TRUE(found);
  EXPECT_EQ(*as_report(*found), found_report(kThreePartTitles[0], "3.001", "640x360"));
  // So few parts are probed whole: each duration is the part's own.
  EXPECT_EQ(scripts[2], expected_offer(folder, *answer.id, replica::kThreeParts,
                                       {std::begin(kThreePartTitles), std::end(kThreePartTitles)}, "3.001"));
  EXPECT_TRUE(visible_entries(folder).empty()) << "nothing is downloaded before the parts are chosen";

  // The page starts one download per chosen part: parts 1 and 3.
  JobHarness first;
  JobHarness third;
  ASSERT_TRUE(first.api().jobs().download(watch_link(replica::kThreeParts) + "?p=1", false, folder).ok);
  ASSERT_TRUE(third.api().jobs().download(watch_link(replica::kThreeParts) + "?p=3", false, folder).ok);
  ASSERT_TRUE(first.wait_for_job_ends(1, kJobLimit));
  ASSERT_TRUE(third.wait_for_job_ends(1, kJobLimit));
  auto first_calls = parse_page_calls(first.scripts());
  auto third_calls = parse_page_calls(third.scripts());
  ASSERT_TRUE(first_calls && third_calls);
  expect_finished_download(*first_calls, kThreePartTitles[0], false, folder, std::string(kThreePartTitles[0]) + ".mp4");
  expect_finished_download(*third_calls, kThreePartTitles[2], false, folder, std::string(kThreePartTitles[2]) + ".mp4");
  EXPECT_EQ(items_of(*first_calls).size() + items_of(*third_calls).size(), 2u);
  EXPECT_EQ(visible_entries(folder), (std::vector<std::string>{std::string(kThreePartTitles[0]) + ".mp4",
                                                               std::string(kThreePartTitles[2]) + ".mp4"}));
  EXPECT_TRUE(media_of_part_fetched(replica, replica::kThreeParts, 1));
  EXPECT_FALSE(media_of_part_fetched(replica, replica::kThreeParts, 2));
  EXPECT_TRUE(media_of_part_fetched(replica, replica::kThreeParts, 3));
}

std::size_t part_pages_fetched(const SiteReplica& replica, const std::string& id) {
  const std::string prefix = "www.bilibili.com /video/" + id + "?p=";
  auto requests = replica.requests();
  return static_cast<std::size_t>(
      std::count_if(requests.begin(), requests.end(), [&](const std::string& r) { return r.starts_with(prefix); }));
}

// The probe's limit bounds the wait: looking into each of 200 parts can take longer
// than that on a loaded machine, the quick listing does not.
TEST(SiteParts, TwoHundredPartsAreOfferedWithoutLookingIntoEachPart) {
  SiteReplica replica;
  TempFolder temp;
  const std::string folder = temp / "out";
  JobHarness harness;
  auto answer = harness.api().jobs().download(replica::kTwoHundredParts, false, folder, PartsHandling::offer_to_page);
  ASSERT_TRUE(answer.ok && answer.id);
  ASSERT_TRUE(harness.wait_until(
      [](const std::vector<std::string>& s) {
        return s.size() >= 3 || (!s.empty() && s.back().find("❌") != std::string::npos);
      },
      2 * kJobLimit));
  auto scripts = harness.scripts();
  ASSERT_EQ(scripts.size(), 3u) << scripts.back();
  EXPECT_EQ(scripts[0], announce_script(*answer.id));
  auto found = parse_page_call(scripts[1]);
  ASSERT_TRUE(found);
  EXPECT_EQ(*as_report(*found), found_report("二百集测试视频 p01 第1集", "3.001", "640x360"));
  std::vector<std::string> titles;
  for (int n = 1; n <= 200; ++n) {
    titles.push_back("二百集测试视频 p" + std::string(n < 10 ? "0" : "") + std::to_string(n) + " 第" +
                     std::to_string(n) + "集");
  }
  EXPECT_EQ(titles[99], "二百集测试视频 p100 第100集");
  // The site lists each part's whole seconds; the page shows "0:03" either way.
  EXPECT_EQ(scripts[2], expected_offer(folder, *answer.id, replica::kTwoHundredParts, titles, "3"));
  EXPECT_LT(part_pages_fetched(replica, replica::kTwoHundredParts), 50u)
      << "the probe looked into every part instead of listing them";
  EXPECT_TRUE(visible_entries(folder).empty());
}

// A page that cannot choose asks with the plain download: every part is downloaded
// in turn, each with its own reports and item.
TEST(SiteParts, PlainDownloadFetchesEveryPartWithItsOwnItem) {
  SiteReplica replica(kRate * 2);
  TempFolder temp;
  const std::string folder = temp / "out";
  JobHarness harness;
  ASSERT_TRUE(harness.api().jobs().download(watch_link(replica::kThreeParts), true, folder).ok);
  ASSERT_TRUE(harness.wait_for_job_ends(3, kJobLimit * 2));
  auto calls = parse_page_calls(harness.scripts());
  ASSERT_TRUE(calls);
  auto items = items_of(*calls);
  ASSERT_EQ(items.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(as_item(items[i])->file, std::string(kThreePartTitles[i]) + ".mp3");
  // Each part runs on its own scale: found at 5, never past 96 before its 98.
  std::size_t found = 0;
  for (const auto& call : *calls) {
    if (const auto* report = as_report(call); report && report->phase.starts_with("📺 已找到: ")) {
      ASSERT_LT(found, 3u);
      EXPECT_EQ(*report, found_report(kThreePartTitles[found++], "3.001", "640x360"));
    }
  }
  EXPECT_EQ(found, 3u);
}

TEST(SiteParts, LinkToOnePartIsOneOrdinaryJob) {
  SiteReplica replica(kRate);
  TempFolder temp;
  const std::string folder = temp / "out";
  JobHarness harness;
  ASSERT_TRUE(harness.api()
                  .jobs()
                  .download(watch_link(replica::kThreeParts) + "?p=2", false, folder, PartsHandling::offer_to_page)
                  .ok);
  ASSERT_TRUE(harness.wait_for_job_ends(1, kJobLimit));
  auto calls = parse_page_calls(harness.scripts());
  ASSERT_TRUE(calls) << "no chooseParts call for a link to one part";
  expect_finished_download(*calls, kThreePartTitles[1], false, folder, std::string(kThreePartTitles[1]) + ".mp4");
  EXPECT_FALSE(media_of_part_fetched(replica, replica::kThreeParts, 1));
  EXPECT_EQ(replica.refused(), std::vector<std::string>{});
}

struct LongCase {
  const char* name;
  std::string link;
  bool audio;
};

// One download of a long title: the title it was found by and the one file it wrote,
// named within the byte limit with the mode's extension.
class LongTitleDownload : public ::testing::TestWithParam<LongCase> {
 protected:
  void download() {
    const LongCase& c = GetParam();
    record_ = run_job(harness_, c.link, c.audio, folder_);
    ASSERT_TRUE(record_.ended);
    ASSERT_GE(record_.calls.size(), 2u);
    title_ = as_report(record_.calls[1])->phase.substr(std::string("📺 已找到: ").size());
    ASSERT_GT(title_.size(), kFileNameLimit - kLongestNameEnding) << "the catalogue's title is not long enough";
    const auto entries = visible_entries(folder_);
    ASSERT_EQ(entries.size(), 1u);
    file_ = entries.front();
    stem_ = file_.substr(0, file_.rfind('.'));
    EXPECT_EQ(file_.substr(stem_.size()), c.audio ? ".mp3" : ".mp4");
    EXPECT_LE(stem_.size(), kFileNameLimit - kLongestNameEnding);
  }

  SiteReplica replica_{kRate * 2};
  TempFolder temp_;
  const std::string folder_ = temp_ / "out";
  JobHarness harness_;
  JobRecord record_;
  std::string title_;
  std::string file_;
  std::string stem_;
};

class SiteLongTitles : public LongTitleDownload {};

// The title as found is cut on a character boundary to the byte limit, and the
// download succeeds.
TEST_P(SiteLongTitles, NameIsCutByBytesOnACharacterBoundary) {
  ASSERT_NO_FATAL_FAILURE(download());
  EXPECT_TRUE(title_.starts_with(stem_)) << stem_;
  // The longest whole-character prefix within the limit: the next character would not fit.
  std::size_t next = stem_.size() + 1;
  while (next < title_.size() && (static_cast<unsigned char>(title_[next]) & 0xC0) == 0x80) ++next;
  EXPECT_GT(next, kFileNameLimit - kLongestNameEnding) << "cut shorter than needed";
  EXPECT_NE(static_cast<unsigned char>(title_[stem_.size()]) & 0xC0, 0x80) << "cut inside a character";
  expect_finished_download(record_.calls, title_, GetParam().audio, folder_, file_);
}

const LongCase kLongCases[] = {
    {"OnePartVideo", replica::kLongTitle, false},
    {"OnePartAudio", replica::kLongTitle, true},
    {"AsciiVideo", replica::kLongAscii, false},
    {"EmojiAudio", replica::kLongEmoji, true},
};
INSTANTIATE_TEST_SUITE_P(Replica, SiteLongTitles, ::testing::ValuesIn(kLongCases),
                         [](const auto& info) { return info.param.name; });

class SiteLongPartTitles : public LongTitleDownload {};

// A part's name keeps its own ending (" p02 …") whole; the video's title before it is
// what the cut shortens.
TEST_P(SiteLongPartTitles, NameKeepsThePartsEndingAndCutsTheTitle) {
  ASSERT_NO_FATAL_FAILURE(download());
  const std::size_t ending_at = title_.rfind(" p0");
  ASSERT_NE(ending_at, std::string::npos) << title_;
  const std::string ending = title_.substr(ending_at);
  ASSERT_TRUE(stem_.ends_with(ending)) << stem_;
  const std::string head = stem_.substr(0, stem_.size() - ending.size());
  EXPECT_FALSE(head.empty());
  EXPECT_TRUE(title_.starts_with(head)) << head;
  expect_finished_download(record_.calls, title_, GetParam().audio, folder_, file_);
}

const LongCase kLongPartCases[] = {
    {"PartVideo", watch_link(replica::kLongParts) + "?p=2", false},
    {"PartAudio", watch_link(replica::kLongParts) + "?p=3", true},
};
INSTANTIATE_TEST_SUITE_P(Replica, SiteLongPartTitles, ::testing::ValuesIn(kLongPartCases),
                         [](const auto& info) { return info.param.name; });

TEST(SiteTitles, TitleAtTheLimitKeepsItsWholeName) {
  SiteReplica replica(kRate * 2);
  TempFolder temp;
  const std::string folder = temp / "out";
  JobHarness harness;
  JobRecord record = run_job(harness, replica::kTitleAtTheLimit, false, folder);
  ASSERT_TRUE(record.ended);
  ASSERT_GE(record.calls.size(), 2u);
  const std::string title = as_report(record.calls[1])->phase.substr(std::string("📺 已找到: ").size());
  EXPECT_EQ(title.size(), kFileNameLimit - kLongestNameEnding);
  EXPECT_EQ(visible_entries(folder), std::vector<std::string>{title + ".mp4"});
  expect_finished_download(record.calls, title, false, folder, title + ".mp4");
}

TEST(SiteRefusal, WatchPageAnsweredWith412IsAFailedProbe) {
  SiteReplica replica;
  TempFolder temp;
  JobHarness harness;
  JobRecord record = run_job(harness, replica::kRefused, false, temp / "out");
  ASSERT_TRUE(record.ended);
  ASSERT_EQ(record.calls.size(), 2u);
  const std::string detail = expect_failed_job(record, "❌ 解析失败");
  EXPECT_TRUE(
      detail.starts_with("ERROR: [BiliBili] 1Pr3c0nd12: Unable to download webpage: HTTP Error 412: "
                         "Precondition Failed"))
      << detail;
  // Cut to 150 characters, or yt-dlp's whole error line when it is shorter (later
  // releases end it with the cause); never the age warning a later release prints first.
  EXPECT_TRUE(text::code_point_count(detail) == 150u ||
              text::trim(detail).ends_with("(caused by <HTTPError 412: Precondition Failed>)"))
      << detail;
  EXPECT_EQ(detail.find("WARNING"), std::string::npos) << detail;
}

}  // namespace
}  // namespace velmo::e2e
