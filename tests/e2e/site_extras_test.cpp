// What a video download keeps beside the video when the settings ask for it, through
// the site's own extractor in the real yt-dlp against the replica: the danmaku as an
// ASS file (the site's XML gone unless kept), the CC subtitles as SRT and the cover
// as JPEG, each named in the finished item; and nothing of the sort by default.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "job_run.hpp"
#include "site_replica.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const HistoryItem* last_item(const JobRecord& job) { return job.calls.empty() ? nullptr : as_item(job.calls.back()); }

TEST(SiteExtras, DanmakuSubtitlesAndCoverAreKeptBesideTheVideoAndNamedInItsItem) {
  SiteReplica replica;
  TempFolder temp;
  JobHarness harness;
  ASSERT_TRUE(harness.api().stored_settings().save(
      Json{{"extras", {{"danmaku", true}, {"danmakuXml", true}, {"subtitles", "file"}, {"cover", "file"}}}}));
  const fs::path folder = temp / "out";
  JobRecord job = run_job(harness, replica::kOnePart, false, folder.string());
  ASSERT_TRUE(job.ended);
  const std::vector<std::string> extras{"单集测试视频.danmaku.ass", "单集测试视频.danmaku.xml", "单集测试视频.jpg",
                                        "单集测试视频.zh-CN.srt"};
  std::vector<std::string> all = extras;
  all.push_back("单集测试视频.mp4");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(visible_entries(folder), all);
  const HistoryItem* item = last_item(job);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->file, "单集测试视频.mp4");
  EXPECT_EQ(item->extras, extras);

  const std::string ass = text_of(folder / "单集测试视频.danmaku.ass");
  // At the video's own resolution, every comment of the replica's four, the hostile one shown as text.
  EXPECT_NE(ass.find("PlayResX: 640\nPlayResY: 360\n"), std::string::npos) << ass.substr(0, 400);
  for (const char* comment : {"第一条弹幕", "顶部红字", "底部大字", "藏起来了吗"})
    EXPECT_NE(ass.find(comment), std::string::npos);
  EXPECT_EQ(ass.find("{\\alpha"), std::string::npos);
  EXPECT_NE(text_of(folder / "单集测试视频.zh-CN.srt").find("字幕第一句"), std::string::npos);
  EXPECT_EQ(text_of(folder / "单集测试视频.jpg").substr(0, 3), "\xFF\xD8\xFF");
}

TEST(SiteExtras, WithoutTheXmlKeptOnlyTheAssStaysAndEmbeddedExtrasGoIntoTheVideo) {
  SiteReplica replica;
  TempFolder temp;
  JobHarness harness;
  ASSERT_TRUE(harness.api().stored_settings().save(
      Json{{"extras", {{"danmaku", true}, {"subtitles", "embed"}, {"cover", "embed"}}}}));
  const fs::path folder = temp / "out";
  JobRecord job = run_job(harness, replica::kOnePart, false, folder.string());
  ASSERT_TRUE(job.ended);
  EXPECT_EQ(visible_entries(folder), (std::vector<std::string>{"单集测试视频.danmaku.ass", "单集测试视频.mp4"}));
  const HistoryItem* item = last_item(job);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->extras, std::vector<std::string>{"单集测试视频.danmaku.ass"});
  // The subtitles as a stream of the video; the cover as its attached picture.
  EXPECT_EQ(stream_types(folder / "单集测试视频.mp4"),
            (std::vector<std::string>{"video", "audio", "subtitle", "video"}));
}

TEST(SiteExtras, NoExtrasByDefault) {
  SiteReplica replica;
  TempFolder temp;
  JobHarness harness;
  const fs::path folder = temp / "out";
  JobRecord job = run_job(harness, replica::kOnePart, false, folder.string());
  ASSERT_TRUE(job.ended);
  EXPECT_EQ(visible_entries(folder), std::vector<std::string>{"单集测试视频.mp4"});
  const HistoryItem* item = last_item(job);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->extras.empty());
  const auto requests = replica.requests();
  EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                           [](const std::string& r) { return r.starts_with("comment.bilibili.com"); }));
}

// The whole way from a collection's link: its entries offered as a video's parts are,
// and the two chosen downloaded each with its danmaku and cover.
TEST(SiteExtras, ACollectionOfTwoChosenFromItsListIsDownloadedWithTheExtras) {
  SiteReplica replica;
  TempFolder temp;
  JobHarness harness;
  ASSERT_TRUE(harness.api().stored_settings().save(Json{{"extras", {{"danmaku", true}, {"cover", "file"}}}}));
  const std::string folder = (temp / "合集").string();
  StartAnswer answer = harness.api().jobs().download("https://space.bilibili.com/4000001/lists/5001?type=season", false,
                                                     folder, PartsHandling::offer_to_page);
  ASSERT_TRUE(answer.ok && answer.id) << answer.msg;
  const auto offered = [](const std::vector<std::string>& scripts) {
    return std::any_of(scripts.begin(), scripts.end(), [](const std::string& s) {
      return s.starts_with("chooseParts(") || s.starts_with("setProgress(0,'❌");
    });
  };
  ASSERT_TRUE(harness.wait_until(offered, kJobLimit));
  const auto scripts = harness.scripts();
  const std::string& last = scripts.back();
  // Typed in its newer form, which 2023.03.04 does not know: the program hands yt-dlp the older one.
  ASSERT_TRUE(last.starts_with("chooseParts(")) << last;
  EXPECT_NE(last.find("'list':{'kind':'合集'"), std::string::npos) << last;
  // Each entry with its title and length, which the listing alone does not name.
  for (const auto& [id, title] :
       {std::pair{replica::kOnePart, "单集测试视频"}, std::pair{replica::kLoginOnly, "需要登录的高清视频"}}) {
    EXPECT_NE(last.find(std::string("'title':'") + title + "','duration':'3','link':'https://www.bilibili.com/video/" +
                        id + "'"),
              std::string::npos)
        << last;
  }
  for (const char* id : {replica::kOnePart, replica::kLoginOnly}) {
    JobRecord job = run_job(harness, watch_link(id), false, folder);
    ASSERT_TRUE(job.ended);
  }
  EXPECT_EQ(visible_entries(folder), (std::vector<std::string>{"单集测试视频.danmaku.ass", "单集测试视频.jpg",
                                                               "单集测试视频.mp4", "需要登录的高清视频.danmaku.ass",
                                                               "需要登录的高清视频.jpg", "需要登录的高清视频.mp4"}));
}

TEST(SiteExtras, WatchLaterWithoutALoginSaysWhatItNeeds) {
  SiteReplica replica;
  TempFolder temp;
  JobHarness harness;
  JobRecord job = run_job(harness, "https://www.bilibili.com/watchlater/#/list", false, (temp / "out").string());
  const std::string detail = expect_failed_job(job, "❌ 解析失败");
  const bool current = std::string(ytdlp_under_test().argv.back()).ends_with("__main__.py");
  EXPECT_TRUE(detail.starts_with(current ? "需要登录" : "需要新版 yt-dlp")) << detail;
}

}  // namespace
}  // namespace velmo::e2e
