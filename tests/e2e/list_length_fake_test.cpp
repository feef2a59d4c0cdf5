// A list longer than the listing takes, through a whole job with a stand-in yt-dlp:
// the replica's lists are far shorter than kMaxListEntries, and the real tool cannot
// be made to list more. The stand-in lists kMaxListEntries named entries, as yt-dlp
// does when it stops at --playlist-end, and dumps one list page with the list's count.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/list_listing.hpp"
#include "fake_tool.hpp"
#include "job_run.hpp"
#include "page_calls.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;

constexpr auto kFakeJobLimit = std::chrono::seconds(60);

// {"code": 0, "data": {"info": {"title": "长收藏夹", "media_count": 6000}, "medias": []}}
constexpr const char* kPageOf6000 =
    "eyJjb2RlIjogMCwgImRhdGEiOiB7ImluZm8iOiB7InRpdGxlIjogIumVv+aUtuiXj+"
    "WkuSIsICJtZWRpYV9jb3VudCI6IDYwMDB9LCAibWVkaWFzIjo"
    "gW119fQ==";
// The same with "media_count": 5000.
constexpr const char* kPageOf5000 =
    "eyJjb2RlIjogMCwgImRhdGEiOiB7ImluZm8iOiB7InRpdGxlIjogIuaUtuiXj+WkuSIsICJtZWRpYV9jb3VudCI6IDUwMDB9LCAibWVkaWFzIjo"
    "gW119fQ==";

std::string dumping(const char* page) {
  return "printf '[BilibiliFavoritesList] Dumping request to https://api.bilibili.com/x/v3/fav/resource/list\\n%s\\n' "
         "'" +
         std::string(page) + "'";
}

TEST(FakeTool, AListLongerThanTheListingSaysHowLongItIs) {
  const struct {
    const char* what;
    std::string pages_run;  // the stand-in's body for the run that dumps the pages
    const char* detail;
  } cases[] = {
      {"counted by its pages", dumping(kPageOf6000), "收藏夹 · 共 6000 个视频，只列出前 5000 个"},
      {"exactly as long as listed", dumping(kPageOf5000), "收藏夹 · 5000 个视频"},
      {"pages not read", "echo 'ERROR: HTTP Error 412' >&2; exit 1", "收藏夹 · 前 5000 个视频（列表可能更长）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const fs::path runs = temp.path() / "runs.log";
    const std::string listing = "i=1; while [ $i -le " + std::to_string(kMaxListEntries) +
                                " ]; do printf '{\"url\": \"https://www.bilibili.com/video/BV1x%08d\", \"title\": "
                                "\"t%d\", \"playlist_index\": %d}\\n' $i $i $i; i=$((i+1)); done";
    const auto tool =
        write_fake_tool(temp.path() / "bin", "echo \"$args\" >> '" + runs.string() + "'\n" + c.pages_run, listing);
    JobHarness harness(tool.string());
    auto answer = harness.api().jobs().download("https://space.bilibili.com/4000001/favlist?fid=7002", false,
                                                temp / "out", PartsHandling::offer_to_page);
    ASSERT_TRUE(answer.ok && answer.id);
    const auto offered = [](const std::vector<std::string>& scripts) {
      return std::any_of(scripts.begin(), scripts.end(),
                         [](const std::string& script) { return script.starts_with("chooseParts("); });
    };
    ASSERT_TRUE(harness.wait_until(offered, kFakeJobLimit));
    std::vector<std::string> details;
    for (const std::string& script : harness.scripts()) {
      const auto call = parse_page_call(script);
      if (const ProgressReport* report = call ? as_report(*call) : nullptr; report && report->stage == JobStage::found)
        details.push_back(report->detail);
    }
    EXPECT_EQ(details, std::vector<std::string>{c.detail});
    // Every entry is named: only the listing's length asks for the pages.
    std::ifstream log(runs);
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_TRUE(line.starts_with("--skip-download --flat-playlist --playlist-end 5000 --dump-pages")) << line;
  }
}

}  // namespace
}  // namespace velmo::e2e
