// Several jobs at once, each into its own folder: every job's reports reach the
// window complete and in the job's own order, whatever the interleaving.

#include <gtest/gtest.h>

#include <map>

#include "fake_tool.hpp"
#include "job_run.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kJobs = 5;
constexpr int kLines = 200;

// The job number is the link's last path component. Each job waits until all
// have started their download, so that they really run at the same time, then
// prints its progress lines as fast as it can; the time left, "<job>:<line>",
// tells whose line a report came from and where in that job's order it was.
std::string download_body(const fs::path& started) {
  return "job=${link##*/}\n"
         ": > '" +
         started.string() +
         "'.$job\n"
         "tries=0\n"
         "while [ $(ls '" +
         started.parent_path().string() + "' | grep -c '^started') -lt " + std::to_string(kJobs) +
         " ] && [ $tries -lt 200 ]; do sleep 0.05; tries=$((tries+1)); done\n"
         "printf '[download] Destination: %s/job%s.mp4\\n' \"$out\" \"$job\"\n"
         "i=1\n"
         "while [ $i -le " +
         std::to_string(kLines) +
         " ]; do\n"
         "  printf '[download] %d.0%% of 1.00MiB at 1.00MiB/s ETA %s:%d\\n' $((i * 100 / " +
         std::to_string(kLines) +
         ")) \"$job\" $i\n"
         "  i=$((i+1))\n"
         "done\n"
         "printf 'job %s' \"$job\" > \"$out/job$job.mp4\"\n";
}

struct JobTrace {
  std::vector<std::size_t> found, destination, done, items;  // indices into the calls
  std::vector<std::pair<std::size_t, int>> lines;            // call index, line number
};

TEST(Concurrency, EveryJobsReportsArriveCompleteAndInItsOwnOrder) {
  TempFolder temp;
  const auto tool = write_fake_tool(temp.path() / "bin", "printf 'job %s|1|2\\n' \"${link##*/}\"",
                                    download_body(temp.path() / "sync" / "started"));
  fs::create_directories(temp.path() / "sync");
  JobHarness harness(tool.string());
  // All of them at once, which the settings allow up to five.
  ASSERT_TRUE(harness.api().stored_settings().save(nlohmann::ordered_json{{"concurrentDownloads", kJobs}}));

  std::vector<std::string> folders;
  for (int job = 1; job <= kJobs; ++job) {
    folders.push_back(temp / ("out " + std::to_string(job)));
    EXPECT_EQ(
        harness.api().jobs().download("https://example.invalid/job/" + std::to_string(job), false, folders.back()),
        (StartAnswer{true, "started", static_cast<JobId>(job)}));
  }
  ASSERT_TRUE(harness.wait_for_job_ends(kJobs, 60s));
  const auto scripts = harness.scripts();
  const auto calls = parse_page_calls(scripts);
  ASSERT_TRUE(calls.has_value());
  // Jobs were started in order, so job n is numbered n.
  std::vector<JobId> numbers;
  for (const auto& script : scripts) {
    auto numbered = parse_numbered_call(script);
    ASSERT_TRUE(numbered && numbered->job) << script;
    numbers.push_back(*numbered->job);
  }

  std::map<int, JobTrace> traces;
  std::map<std::string, int> shared_reports;
  for (std::size_t i = 0; i < calls->size(); ++i) {
    const PageCall& call = (*calls)[i];
    if (const auto* item = as_item(call)) {
      int job = item->file[3] - '0';
      EXPECT_EQ(*item, (HistoryItem{"job" + std::to_string(job) + ".mp4", "0.0 MB", item->time, folders[job - 1],
                                    folders[job - 1] + "/job" + std::to_string(job) + ".mp4"}));
      traces[job].items.push_back(i);
      EXPECT_EQ(numbers[i], static_cast<JobId>(job)) << scripts[i];
      continue;
    }
    const auto& report = *as_report(call);
    if (report.phase.starts_with("📺 已找到: job ")) {
      traces[report.phase.back() - '0'].found.push_back(i);
    } else if (report.detail.starts_with("正在下载视频流: job")) {
      EXPECT_EQ(report.pct, Percent(5));
      traces[report.detail[report.detail.size() - 5] - '0'].destination.push_back(i);
    } else if (report.phase == "✅ 下载完成") {
      traces[report.detail[3] - '0'].done.push_back(i);
    } else if (report.detail.starts_with("整体进度")) {
      auto colon = report.eta.find(':');
      ASSERT_NE(colon, std::string::npos) << scripts[i];
      int job = std::stoi(report.eta.substr(0, colon));
      int line = std::stoi(report.eta.substr(colon + 1));
      EXPECT_EQ(report.pct, Percent(5 + (line * 100 / kLines) * 0.45)) << scripts[i];
      traces[job].lines.push_back({i, line});
      EXPECT_EQ(numbers[i], static_cast<JobId>(job)) << scripts[i];
    } else {
      ++shared_reports[render_page_call(words(report))];
    }
  }

  // The reports that do not name their job: one of each per job.
  for (const auto& [script, count] : shared_reports) EXPECT_EQ(count, kJobs) << script;
  EXPECT_EQ(shared_reports.size(), 3u) << "announce, command and verify reports";

  ASSERT_EQ(traces.size(), static_cast<std::size_t>(kJobs));
  for (const auto& [job, trace] : traces) {
    SCOPED_TRACE("job " + std::to_string(job));
    ASSERT_EQ(trace.found.size(), 1u);
    ASSERT_EQ(trace.destination.size(), 1u);
    ASSERT_EQ(trace.done.size(), 1u);
    ASSERT_EQ(trace.items.size(), 1u);
    ASSERT_EQ(trace.lines.size(), static_cast<std::size_t>(kLines));
    EXPECT_LT(trace.found[0], trace.destination[0]);
    EXPECT_LT(trace.destination[0], trace.lines.front().first);
    for (std::size_t k = 0; k < trace.lines.size(); ++k) {
      EXPECT_EQ(trace.lines[k].second, static_cast<int>(k) + 1) << "line order";
    }
    EXPECT_LT(trace.lines.back().first, trace.done[0]);
    EXPECT_LT(trace.done[0], trace.items[0]);
  }
}

}  // namespace
}  // namespace velmo::e2e
