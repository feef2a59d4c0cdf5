// Downloads beyond the settings' 同时下载 wait their turn: with a limit of two and
// five real yt-dlp downloads from the site replica, never more than two yt-dlp
// processes of this test run at once, all five finish in the order they came, and a
// waiting job that is cancelled never starts and leaves nothing.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "fake_tool.hpp"
#include "job_run.hpp"
#include "site_replica.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The whole of a file under /proc/<pid>/; "" once the process has gone (reading a
// gone process's file fails, and the stream library throws on a failed read).
std::string proc_file(const fs::path& file) {
  try {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  } catch (const std::exception&) {
    return "";
  }
}

// This process's children that run yt-dlp (its own program, or Python running it).
int running_ytdlps() {
  int count = 0;
  const std::string parent = std::to_string(::getpid());
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (!std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const std::string text = proc_file(entry.path() / "stat");
    // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state, ppid;
    fields >> state >> ppid;
    if (ppid != parent || state == "Z") continue;
    const std::string args = proc_file(entry.path() / "cmdline");
    if (args.find("yt-dlp") != std::string::npos || args.find("__main__.py") != std::string::npos) ++count;
  }
  return count;
}

nlohmann::ordered_json limit_settings(int downloads) {
  return nlohmann::ordered_json{{"concurrentDownloads", downloads}};
}

TEST(DownloadQueue, NoMoreThanTheLimitRunAndTheWaitingOnesFollowInOrder) {
  SiteReplica replica(300000);
  TempFolder temp;
  JobHarness harness;
  ASSERT_TRUE(harness.api().stored_settings().save(limit_settings(2)));

  std::atomic<bool> sampling{true};
  std::atomic<int> most{0};
  std::thread sampler([&] {
    while (sampling) {
      most = std::max(most.load(), running_ytdlps());
      std::this_thread::sleep_for(20ms);
    }
  });

  std::vector<JobId> ids;
  for (int job = 1; job <= 5; ++job) {
    StartAnswer answer = harness.api().jobs().download(watch_link(replica::kOnePart), false,
                                                       (temp / ("out " + std::to_string(job))).string());
    ASSERT_TRUE(answer.ok && answer.id) << answer.msg;
    ids.push_back(*answer.id);
  }
  // Job 5 waits behind the others; cancelled there, it never starts.
  EXPECT_TRUE(harness.api().jobs().cancel(ids[4]));
  EXPECT_EQ(harness.api().jobs().running(), 4u);
  // The four that ran each end with their item (a cancelled job's end is no item).
  const bool ended = harness.wait_for_job_ends(4, 120s);
  sampling = false;
  sampler.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(harness.api().jobs().running(), 0u);

  EXPECT_GE(most.load(), 1);
  EXPECT_LE(most.load(), 2);
  // The queued report of jobs 3 to 5, each before anything else of that job; job 5 said no more than that it was
  // cancelled.
  const auto scripts = harness.scripts();
  auto calls_of = [&](JobId id) {
    std::vector<std::string> own;
    for (const auto& script : scripts) {
      if (script.find("," + std::to_string(id) + ",{") != std::string::npos ||
          script.find("," + std::to_string(id) + ")") != std::string::npos) {
        own.push_back(script);
      }
    }
    return own;
  };
  for (std::size_t job = 0; job < 5; ++job) {
    const auto own = calls_of(ids[job]);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front().find("'⏳ 排队中'") != std::string::npos, job >= 2) << own.front();
  }
  EXPECT_EQ(calls_of(ids[4]), (std::vector<std::string>{"setProgress(0,'⏳ 排队中','等待其他下载完成后开始','',''," +
                                                            std::to_string(ids[4]) + ",{'stage':'queued'})",
                                                        "setProgress(0,'⏹ 已取消','',''," + std::string("''") +
                                                            "," + std::to_string(ids[4]) + ",{'stage':'cancelled'})"}));
  EXPECT_FALSE(fs::exists(temp / "out 5") && !visible_entries(temp / "out 5").empty());
  for (int job = 1; job <= 4; ++job) {
    EXPECT_EQ(visible_entries(temp / ("out " + std::to_string(job))), std::vector<std::string>{"单集测试视频.mp4"});
  }
  // The waiting ones started in the order they came: job 3's probe before job 4's.
  const auto probing = [&](JobId id) {
    const std::string announce = announce_script(id);
    return std::find(scripts.begin(), scripts.end(), announce) - scripts.begin();
  };
  EXPECT_LT(probing(ids[2]), probing(ids[3]));
  EXPECT_EQ(probing(ids[4]), static_cast<std::ptrdiff_t>(scripts.size()));
}

// A higher 同时下载 saved while jobs wait starts them at once, not at the next download.
TEST(DownloadQueue, AHigherLimitSavedStartsTheWaitingAtOnce) {
  TempFolder temp;
  // A stand-in whose probe takes its time: the real one cannot be held at will.
  const auto tool = write_fake_tool(temp.path() / "bin", "sleep 30", "exit 9");
  JobHarness harness(tool.string());
  ASSERT_TRUE(harness.api().stored_settings().save(limit_settings(1)));
  std::vector<JobId> ids;
  for (int job = 1; job <= 3; ++job) {
    StartAnswer answer = harness.api().jobs().download("BV1oNe4y1P7a", false, (temp / "out").string());
    ASSERT_TRUE(answer.ok && answer.id) << answer.msg;
    ids.push_back(*answer.id);
  }
  const auto probing = [&](JobId id) {
    return [announce = announce_script(id)](const std::vector<std::string>& scripts) {
      return std::find(scripts.begin(), scripts.end(), announce) != scripts.end();
    };
  };
  ASSERT_TRUE(harness.wait_until(probing(ids[0]), 20s));
  EXPECT_FALSE(probing(ids[1])(harness.scripts()));
  ASSERT_TRUE(harness.api().stored_settings().save(limit_settings(3)));
  EXPECT_TRUE(harness.wait_until(probing(ids[1]), 20s));
  EXPECT_TRUE(harness.wait_until(probing(ids[2]), 20s));
  harness.api().jobs().cancel_all();
  EXPECT_EQ(harness.api().jobs().running(), 0u);
}

}  // namespace
}  // namespace velmo::e2e
