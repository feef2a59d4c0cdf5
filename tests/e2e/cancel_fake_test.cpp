// Cancels at random moments of many jobs of a stand-in tool: a cancelled job's
// last call is its one cancelled report and it never adds an item; a job the
// cancel came too late for ends as usual. Nothing of a cancelled job is left.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>

#include "fake_tool.hpp"
#include "job_run.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Prints its stream, writes the partial file a little at a time, then renames it.
constexpr const char* kDownload =
    "name=\"$out/job${link##*/}.mp4\"\n"
    "printf '[download] Destination: %s\\n' \"$name\"\n"
    "i=1\n"
    "while [ $i -le 10 ]; do\n"
    "  printf 'x' >> \"$name.part\"\n"
    "  printf '[download] %d.0%% of 1.00MiB at 1.00MiB/s ETA 00:01\\n' $((i * 10))\n"
    "  sleep 0.01\n"
    "  i=$((i+1))\n"
    "done\n"
    "mv \"$name.part\" \"$name\"\n";

struct Outcome {
  std::vector<ProgressReport> reports;
  int items = 0;
};

// Starts `count` jobs at once, each into its own folder, and cancels each after a
// random pause on its own thread; then checks every job's calls.
void run_with_random_cancels(JobHarness& harness, const fs::path& root, int count, std::mt19937& random) {
  std::map<JobId, fs::path> folders;
  std::vector<std::pair<JobId, int>> pauses;
  std::uniform_int_distribution<int> pause_ms(0, 400);
  for (int i = 0; i < count; ++i) {
    static int serial = 0;
    const fs::path folder = root / std::to_string(++serial);
    auto answer =
        harness.api().jobs().download("https://example.invalid/j/" + std::to_string(i), false, folder.string());
    ASSERT_TRUE(answer.ok && answer.id);
    folders[*answer.id] = folder;
    pauses.emplace_back(*answer.id, pause_ms(random));
  }
  std::map<JobId, bool> cancelled;
  std::mutex mutex;
  std::vector<std::thread> cancellers;
  for (auto [id, pause] : pauses) {
    cancellers.emplace_back([&, id = id, pause = pause] {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      bool done = harness.api().jobs().cancel(id);
      std::lock_guard lock(mutex);
      cancelled[id] = done;
    });
  }
  for (auto& thread : cancellers) thread.join();
  for (int i = 0; i < 3000 && harness.api().running_jobs() > 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(harness.api().running_jobs(), 0u);

  std::map<JobId, Outcome> outcomes;
  for (const auto& script : harness.scripts()) {
    auto call = parse_numbered_call(script);
    ASSERT_TRUE(call && call->job) << script;
    if (!folders.contains(*call->job)) continue;
    auto& outcome = outcomes[*call->job];
    if (const auto* report = as_report(call->call)) {
      outcome.reports.push_back(words(*report));
    } else {
      ++outcome.items;
    }
  }
  const ProgressReport stopped{0, "⏹ 已取消", "", "", ""};
  for (const auto& [id, folder] : folders) {
    SCOPED_TRACE("job " + std::to_string(id));
    const Outcome& outcome = outcomes[id];
    ASSERT_FALSE(outcome.reports.empty());
    const auto stops = std::count(outcome.reports.begin(), outcome.reports.end(), stopped);
    if (cancelled[id]) {
      EXPECT_EQ(outcome.reports.back(), stopped);
      EXPECT_EQ(stops, 1);
      EXPECT_EQ(outcome.items, 0);
      std::error_code ec;
      EXPECT_TRUE(!fs::exists(folder, ec) || fs::is_empty(folder)) << "left over in " << folder;
    } else {
      EXPECT_EQ(stops, 0);
      EXPECT_EQ(outcome.items, 1);
      EXPECT_EQ(outcome.reports.back().phase, "✅ 下载完成");
    }
  }
}

fs::path fake_tool(const TempFolder& temp) {
  return write_fake_tool(temp.path() / "bin", "printf 'job %s|1|2\\n' \"${link##*/}\"", kDownload);
}

TEST(CancelFake, RandomCancelsOverManyJobsNeverReportAfterTheCancel) {
  TempFolder temp;
  JobHarness harness(fake_tool(temp).string());
  std::mt19937 random(20261215);
  for (int batch = 0; batch < 10; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    run_with_random_cancels(harness, temp.path() / "out", 20, random);
  }
}

TEST(CancelFake, TwentyJobsWithRandomCancels) {
  TempFolder temp;
  JobHarness harness(fake_tool(temp).string());
  std::mt19937 random(std::random_device{}());
  run_with_random_cancels(harness, temp.path() / "out", 20, random);
}

}  // namespace
}  // namespace velmo::e2e
