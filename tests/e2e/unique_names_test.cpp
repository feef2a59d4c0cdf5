// No two downloads of one run write one file, with the real yt-dlp against the
// loopback replica of the site: the parts of a video whose title fills the name
// limit, and two videos of one title in one list.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/title_cut.hpp"
#include "job_run.hpp"
#include "site_replica.hpp"

namespace velmo::e2e {
namespace {

constexpr const char* kLongTwoParts = "BV1LoNgShXi1";
constexpr const char* kSameTitleFirst = "BV1SaMeT1tL1";
constexpr const char* kSameTitleList = "https://space.bilibili.com/4000001/channel/collectiondetail?sid=5003";
constexpr int kRate = 300000;

struct Outcome {
  std::vector<std::string> files;     // the items' files, in order
  std::vector<std::string> failures;  // the details of every failure report
};

// Starts one download and waits for `ends` more job ends (items or failures) than
// the harness has seen so far.
Outcome download(JobHarness& harness, const std::string& link, bool audio, const std::string& folder,
                 std::size_t ends) {
  const std::size_t before = harness.scripts().size();
  const std::size_t ended = harness.job_ends();
  EXPECT_TRUE(harness.api().jobs().download(link, audio, folder).ok) << link;
  EXPECT_TRUE(harness.wait_for_job_ends(ended + ends, kJobLimit * 2)) << link;
  const std::vector<std::string> all = harness.scripts();
  auto calls = parse_page_calls(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()));
  EXPECT_TRUE(calls);
  Outcome outcome;
  for (const auto& call : calls ? *calls : std::vector<PageCall>{}) {
    if (const auto* item = as_item(call)) outcome.files.push_back(item->file);
    if (const auto* report = as_report(call); report && report->stage == JobStage::failed)
      outcome.failures.push_back(report->phase + " " + report->detail);
  }
  return outcome;
}

class UniqueNames : public ::testing::TestWithParam<bool> {};

// yt-dlp names part N "<title> pNN <part title>": the cut keeps that ending whole.
TEST_P(UniqueNames, PartsOfALongTitleWriteTwoFiles) {
  const bool audio = GetParam();
  const std::string extension = audio ? ".mp3" : ".mp4";
  SiteReplica replica(kRate);
  testing::TempFolder temp;
  const std::string folder = temp / "out";
  JobHarness harness;
  const Outcome outcome = download(harness, watch_link(kLongTwoParts), audio, folder, 2);
  EXPECT_EQ(outcome.failures, std::vector<std::string>{});
  ASSERT_EQ(outcome.files.size(), 2u);
  EXPECT_TRUE(outcome.files[0].ends_with(" p01  上集" + extension)) << outcome.files[0];
  EXPECT_TRUE(outcome.files[1].ends_with(" p02  下集" + extension)) << outcome.files[1];
  for (const auto& file : outcome.files) {
    EXPECT_TRUE(file.starts_with("上下两集超长标题")) << file;
    EXPECT_LE(file.size() - extension.size(), kFileNameLimit - kLongestNameEnding) << file;
  }
  std::vector<std::string> expected = outcome.files;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(visible_entries(folder), expected);
}

// The second video of the title gets " (2)"; the first one downloaded again keeps
// its name and yt-dlp finds it there.
TEST_P(UniqueNames, TwoVideosOfOneTitleInAListWriteTwoFiles) {
  const bool audio = GetParam();
  const std::string extension = audio ? ".mp3" : ".mp4";
  SiteReplica replica(kRate);
  testing::TempFolder temp;
  const std::string folder = temp / "out";
  JobHarness harness;
  const Outcome list = download(harness, kSameTitleList, audio, folder, 2);
  EXPECT_EQ(list.failures, std::vector<std::string>{});
  EXPECT_EQ(list.files, (std::vector<std::string>{"同名测试视频" + extension, "同名测试视频 (2)" + extension}));

  const Outcome again = download(harness, watch_link(kSameTitleFirst), audio, folder, 1);
  EXPECT_EQ(again.failures, std::vector<std::string>{});
  EXPECT_EQ(again.files, std::vector<std::string>{"同名测试视频" + extension});
  EXPECT_EQ(visible_entries(folder),
            (std::vector<std::string>{"同名测试视频 (2)" + extension, "同名测试视频" + extension}));
}

// Both releases title an episode differently ("1 初次见面", "回环测试动画 第二季：第1话
// 初次见面"); both give the same name from its series, season and number.
TEST_P(UniqueNames, ABangumiEpisodeIsNamedAsAnEpisode) {
  const bool audio = GetParam();
  SiteReplica replica(kRate);
  testing::TempFolder temp;
  const std::string folder = temp / "out";
  JobHarness harness;
  const Outcome outcome = download(harness, "https://www.bilibili.com/bangumi/play/ep480011", audio, folder, 1);
  EXPECT_EQ(outcome.failures, std::vector<std::string>{});
  const std::string file = std::string("回环测试动画 第2季 第1集 初次见面") + (audio ? ".mp3" : ".mp4");
  EXPECT_EQ(outcome.files, std::vector<std::string>{file});
  EXPECT_EQ(visible_entries(folder), std::vector<std::string>{file});
}

INSTANTIATE_TEST_SUITE_P(Replica, UniqueNames, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Audio" : "Video"; });

}  // namespace
}  // namespace velmo::e2e
