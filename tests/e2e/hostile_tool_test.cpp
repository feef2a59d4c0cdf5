// A stand-in yt-dlp that misbehaves the way a broken or hostile tool can: killed
// half-way, a flood of output without a line break, the output folder removed
// under it, twenty jobs at once. Every job must still end with a report.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>

#include "fake_tool.hpp"
#include "job_run.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Succeeds at once, so every job here gets as far as its download.
constexpr const char* kProbe = "printf 'title|3|640x360\\n'";

// The script kills itself with signal 9 after announcing a.mp4 and writing only a.mp4.part. The
// signal shows as the negative status -9, and the partial file must not pass for the result.
TEST(HostileTool, KilledHalfwayEndsWithTheSignal) {
  TempFolder temp;
  const std::string folder = temp / "out";
  const auto tool = write_fake_tool(temp.path() / "bin", kProbe,
                                    "echo \"[download] Destination: $out/a.mp4\"\n"
                                    "echo '[download]  30.0% of 1.00MiB at 1.00MiB/s ETA 00:02'\n"
                                    "echo partial > \"$out/a.mp4.part\"\n"
                                    "kill -9 $$");
  JobHarness harness(tool.string());
  JobRecord record = run_job(harness, "https://example.invalid/v", false, folder, 30s);
  ASSERT_TRUE(record.ended);
  EXPECT_EQ(expect_failed_job(record, "❌ 下载失败"), "yt-dlp 退出码 -9");
}

// 300,000,000 bytes arrive as one line before the first line feed. After it come an ordinary
// announcement and a percentage, which show that reading picks up again at the next line.
TEST(HostileTool, AHugeLineWithoutABreakKeepsMemoryBoundedAndTheJobWorking) {
  TempFolder temp;
  const std::string folder = temp / "out";
  const auto tool = write_fake_tool(temp.path() / "bin", kProbe,
                                    "head -c 300000000 /dev/zero | tr '\\000' x\n"
                                    "printf '\\n[download] Destination: %s/a.mp4\\n' \"$out\"\n"
                                    "echo '[download]  50.0% of 1.00MiB at 1.00MiB/s ETA 00:01'\n"
                                    "echo done > \"$out/a.mp4\"");
  JobHarness harness(tool.string());
  // ru_maxrss is the peak of the whole process and never falls, so the difference is what this job
  // added above the earlier peak. It is in kilobytes here: the bound is 64 MiB, while holding the
  // line would take about 286 MiB.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  JobRecord record = run_job(harness, "https://example.invalid/v", false, folder, 120s);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  ASSERT_TRUE(record.ended);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
  ASSERT_GE(record.calls.size(), 4u);
  // The destination report comes straight after the command report, so the long line caused no
  // call of its own.
  EXPECT_EQ(words(*as_report(record.calls[3])), (ProgressReport{5, "⬇ 下载视频…", "正在下载视频流: a.mp4", "", ""}));
  // Half of the first stream's part of the scale: 5 + 45 × 0.5 = 27.5, shown as 28.
  EXPECT_EQ(words(*as_report(record.calls[4])),
            (ProgressReport{27.5, "⬇ 下载视频… 28%", "整体进度 28%", "1.00MiB/s", "00:01"}));
  const auto* item = as_item(record.calls.back());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->file, "a.mp4");
}

// The file is announced and really written, then removed with its folder. rm succeeds, so the
// status is 0 and only the look for the file can tell that the job failed.
TEST(HostileTool, OutputFolderRemovedDuringTheJob) {
  TempFolder temp;
  const std::string folder = temp / "out";
  const auto tool = write_fake_tool(temp.path() / "bin", kProbe,
                                    "echo \"[download] Destination: $out/a.mp4\"\n"
                                    "echo x > \"$out/a.mp4\"\n"
                                    "rm -rf \"$out\"");
  JobHarness harness(tool.string());
  JobRecord record = run_job(harness, "https://example.invalid/v", false, folder, 30s);
  ASSERT_TRUE(record.ended);
  EXPECT_EQ(expect_failed_job(record, "❌ 下载失败"), "yt-dlp 退出码 0");
}

// Ten jobs share one folder and ten have their own; each job's item is its own
// file, because the result is what the tool announced, not the folder's newest entry.
TEST(HostileTool, TwentyJobsAtOnceEachEndWithTheirOwnFile) {
  TempFolder temp;
  const auto tool = write_fake_tool(temp.path() / "bin", "printf 'job %s|1|2\\n' \"${link##*/}\"",
                                    "job=${link##*/}\n"
                                    "printf '[download] Destination: %s/job%s.mp4\\n' \"$out\" \"$job\"\n"
                                    "for i in 10 20 30 40 50 60 70 80 90 100; do\n"
                                    "  printf '[download] %s.0%% of 1.00MiB at 1.00MiB/s ETA %s:%s\\n' $i \"$job\" $i\n"
                                    "  sleep 0.01\n"
                                    "done\n"
                                    "printf 'job %s' \"$job\" > \"$out/job$job.mp4\"");
  JobHarness harness(tool.string());
  constexpr int kJobs = 20;
  // Job number → its output folder, needed again to check the item's path.
  std::map<int, std::string> folders;
  // Numbers start at 10 so that all have two digits; the fixed offsets used to read them back
  // depend on it.
  for (int job = 10; job < 10 + kJobs; ++job) {
    // Odd numbers share a folder, even ones get their own.
    folders[job] = job % 2 ? temp / "shared" : temp / ("own " + std::to_string(job));
    ASSERT_TRUE(
        harness.api().jobs().download("https://example.invalid/j/" + std::to_string(job), false, folders[job]).ok);
  }
  // Failed jobs count as ended too; the items checked below tell success from failure.
  ASSERT_TRUE(harness.wait_for_job_ends(kJobs, 90s));
  auto calls = parse_page_calls(harness.scripts());
  ASSERT_TRUE(calls.has_value());

  std::map<int, std::vector<int>> progress;  // job → its line numbers, in arrival order
  std::map<int, int> items;
  for (const auto& call : *calls) {
    if (const auto* item = as_item(call)) {
      // From job17.mp4 this takes 17, the two characters after "job".
      int job = std::stoi(item->file.substr(3, 2));
      EXPECT_EQ(item->path, folders[job] + "/job" + std::to_string(job) + ".mp4");
      ++items[job];
    } else if (const auto& eta = as_report(call)->eta; eta.find(':') != std::string::npos) {
      // 17:30 adds 30 to job 17's list. Reports without a colon in the ETA carry no job number and
      // are passed over.
      progress[std::stoi(eta.substr(0, 2))].push_back(std::stoi(eta.substr(3)));
    }
  }
  for (int job = 10; job < 10 + kJobs; ++job) {
    // A job without an item is created here with 0 and fails the check.
    EXPECT_EQ(items[job], 1) << job;
    // Calls of different jobs may interleave, but within one job no line may be lost, doubled or
    // out of order.
    EXPECT_EQ(progress[job], (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100})) << job;
  }
}

}  // namespace
}  // namespace velmo::e2e
