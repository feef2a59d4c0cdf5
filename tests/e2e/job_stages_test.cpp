// The stage each report of a job states, and the probe's facts on every report from
// the found one on, as the job's own events carry them: whole jobs through the job
// registry with a stand-in yt-dlp.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "engine/job_registry.hpp"
#include "fake_tool.hpp"
#include "job_harness.hpp"
#include "shell/job_state_record.hpp"

namespace velmo {
// GoogleTest finds this through the namespace of JobStage, so it has to stay in velmo; failed
// comparisons then print stage names.
void PrintTo(JobStage stage, std::ostream* out) { *out << stage_name(stage); }
}  // namespace velmo

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 30s;
// A probe answer is one line of title, duration and resolution split by "|". This one must agree
// with kFacts: "3" becomes 3.0 seconds.
constexpr const char* kProbeFindsTitle = "printf 'fake title|3|640x360\\n'";
const VideoFacts kFacts{"fake title", 3.0, "640x360"};

// One job's events as they come, from the job's thread.
class Recorder final : public JobEvents {
 public:
  // The job number is ignored, so each job needs a Recorder of its own or their reports would mix.
  void progress(JobId, const ProgressReport& report) override {
    add([&] { reports_.push_back(report); });
  }
  void add_item(JobId, const HistoryItem&) override {
    add([&] { ++items_; });
  }
  void choose_parts(JobId, const PartsOffer&) override {}

  // Not a JobEvents call: the tests hand it to the registry as the callback for the job's end.
  void ended() {
    add([&] { ended_ = true; });
  }
  // Waits until `done` holds for the reports so far; whether it did in time.
  bool wait_until(const std::function<bool(const std::vector<ProgressReport>&)>& done) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so reports that came earlier count too. `done` runs
    // with the mutex held and must not call reports() or items() on this recorder, which would
    // lock it again.
    return changed_.wait_for(lock, kLimit, [&] { return done(reports_); });
  }
  bool wait_for_end() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLimit, [&] { return ended_; });
  }
  std::vector<ProgressReport> reports() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so a test can walk it while the job's thread keeps
    // adding.
    return reports_;
  }
  int items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  // Every change goes through here: it is made under the mutex, then the waiters are woken after
  // the lock is released, so they don't wake only to block on it.
  void add(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

  // Guards the three values below; mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ProgressReport> reports_;
  int items_ = 0;
  bool ended_ = false;
};

// The stages in order, each run of equal stages as one.
std::vector<JobStage> stages(const std::vector<ProgressReport>& reports) {
  // Probing, found, downloading, downloading gives three entries. Only neighbours are merged, so a
  // stage that came back after another one would show up twice and fail the comparison.
  std::vector<JobStage> out;
  for (const auto& report : reports)
    if (out.empty() || out.back() != report.stage) out.push_back(report.stage);
  return out;
}

// No facts before the found report, `facts` on it and on every report after it.
void expect_facts_from_found_on(const std::vector<ProgressReport>& reports, const VideoFacts& facts) {
  bool found = false;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    // Stays true once set, so the later stages, failed and cancelled included, must carry the
    // facts as well.
    found = found || reports[i].stage == JobStage::found;
    if (found) {
      EXPECT_EQ(reports[i].facts, facts) << "report " << i << ": " << reports[i].phase;
    } else {
      EXPECT_EQ(reports[i].facts, std::nullopt) << "report " << i << ": " << reports[i].phase;
    }
  }
  // Without this, a job that never reached found would pass with no facts at all.
  EXPECT_TRUE(found) << "no found report";
}

// Starts jobs on a registry that lives as long as one test and collects their events in recorder_.
// Member order matters: folder_ is built from temp_, and registry_, declared last, is destroyed
// first, while the folder and the recorder still exist.
class JobStages : public ::testing::Test {
 protected:
  // Starts one job of a stand-in tool with these bodies.
  JobId start(std::string_view probe, std::string_view download, bool audio = false) {
    const auto tool = write_fake_tool(temp_.path() / "bin", probe, download);
    return start_with(ToolCommand(tool.string()), audio);
  }
  JobId start_with(ToolCommand ytdlp, bool audio = false) {
    fs::create_directories(folder_);
    JobTools tools;
    tools.ytdlp = std::move(ytdlp);
    // The .invalid domain is reserved and never resolves. The end callback holds its own pointer
    // to the recorder, so a test may replace recorder_ without redirecting the end of an earlier
    // job.
    auto started = registry_.start(JobRequest{"https://example.invalid/v", folder_.string(), audio}, tools, recorder_,
                                   [recorder = recorder_] { recorder->ended(); });
    EXPECT_TRUE(std::holds_alternative<JobId>(started));
    // EXPECT does not leave the function, so a refused start still needs a value here: 0.
    return std::holds_alternative<JobId>(started) ? std::get<JobId>(started) : 0;
  }
  // The job's reports once it has ended.
  std::vector<ProgressReport> reports_at_end() {
    EXPECT_TRUE(recorder_->wait_for_end()) << "the job did not end";
    return recorder_->reports();
  }

  TempFolder temp_;
  fs::path folder_ = temp_.path() / "out";
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  JobRegistry registry_;
};

TEST_F(JobStages, ASuccessfulJobGoesThroughEveryStageInOrder) {
  // The Destination line brings on downloading and the Merger line postprocessing. The last
  // command creates the merged file the tool announced, which the job needs to end as done. The
  // doubled %% is for the shell's printf, which prints "50.0%".
  start(kProbeFindsTitle,
        "printf '[download] Destination: %s/a.f1.mp4\\n' \"$out\"\n"
        "printf '[download]  50.0%% of 1.00MiB at 1.00MiB/s ETA 00:01\\n'\n"
        "printf '[Merger] Merging formats into \"%s/a.mp4\"\\n' \"$out\"\n"
        "printf x > \"$out/a.mp4\"");
  const auto reports = reports_at_end();
  EXPECT_EQ(stages(reports), (std::vector<JobStage>{JobStage::probing, JobStage::found, JobStage::downloading,
                                                    JobStage::postprocessing, JobStage::verifying, JobStage::done}));
  expect_facts_from_found_on(reports, kFacts);
  for (const auto& report : reports) EXPECT_EQ(report.failure, std::nullopt) << report.phase << " " << report.detail;
  EXPECT_EQ(recorder_->items(), 1);
}

TEST_F(JobStages, AFailedJobSaysWhichStepFailed) {
  struct Case {
    std::string name;
    std::string probe;
    std::string download;
    std::vector<JobStage> stages;
    FailedStep step;
    std::optional<VideoFacts> facts;  // on the failure report
  };
  // In the first case the download body must not matter, as the probe has already failed. In the
  // last one the tool exits with 0 but never creates gone.mp4, and that still counts as a failed
  // download, with no verifying stage before it.
  const Case cases[] = {
      {"probe exits 1",
       "echo 'ERROR: no such video' >&2; exit 1",
       "exit 9",
       {JobStage::probing, JobStage::failed},
       FailedStep::probe,
       std::nullopt},
      {"download exits 1",
       kProbeFindsTitle,
       "printf '[download] Destination: %s/a.mp4\\n' \"$out\"\necho 'ERROR: 403' >&2\nexit 1",
       {JobStage::probing, JobStage::found, JobStage::downloading, JobStage::failed},
       FailedStep::download,
       kFacts},
      {"announced file missing",
       kProbeFindsTitle,
       "printf '[download] Destination: %s/gone.mp4\\n' \"$out\"",
       {JobStage::probing, JobStage::found, JobStage::downloading, JobStage::failed},
       FailedStep::download,
       kFacts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A used recorder has ended_ set and holds old reports, so wait_for_end would return at once
    // with the previous case's results.
    recorder_ = std::make_shared<Recorder>();
    start(c.probe, c.download);
    const auto reports = reports_at_end();
    // Has to stop the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(stages(reports), c.stages);
    EXPECT_EQ(reports.back().failure, c.step);
    EXPECT_EQ(reports.back().facts, c.facts);
    EXPECT_EQ(recorder_->items(), 0);
  }
}

TEST_F(JobStages, AToolThatCannotRunFailsAsAnError) {
  // Nothing creates the "missing" folder, so the program cannot be started. The job is still
  // accepted and reports the trouble itself, as FailedStep::error rather than as a failed probe.
  start_with(ToolCommand((temp_.path() / "missing" / "yt-dlp").string()));
  const auto reports = reports_at_end();
  EXPECT_EQ(stages(reports), (std::vector<JobStage>{JobStage::probing, JobStage::failed}));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().failure, FailedStep::error);
  EXPECT_EQ(reports.back().facts, std::nullopt);
}

TEST_F(JobStages, ACancelledJobEndsCancelledWithTheFactsItFound) {
  // The sleep keeps the tool busy after it has announced its file, so the cancel meets a running
  // download.
  const JobId id = start(kProbeFindsTitle,
                         "printf '[download] Destination: %s/a.mp4\\n' \"$out\"\n"
                         "printf x > \"$out/a.mp4.part\"\n"
                         "sleep 30");
  // Waiting for this detail, not just for the found stage, makes sure downloading was reported
  // before the cancel; the expected stages depend on it.
  ASSERT_TRUE(recorder_->wait_until([](const std::vector<ProgressReport>& reports) {
    return !reports.empty() && reports.back().detail.starts_with("正在下载视频流");
  }));
  EXPECT_TRUE(registry_.cancel(id));
  const auto reports = reports_at_end();
  EXPECT_EQ(stages(reports),
            (std::vector<JobStage>{JobStage::probing, JobStage::found, JobStage::downloading, JobStage::cancelled}));
  expect_facts_from_found_on(reports, kFacts);
  EXPECT_EQ(recorder_->items(), 0);
}

TEST_F(JobStages, ACancelDuringTheProbeEndsCancelledWithoutFacts) {
  // The probe sleeps instead of answering, so the job has no facts when it is cancelled.
  const JobId id = start("sleep 30", "exit 9");
  ASSERT_TRUE(recorder_->wait_until([](const std::vector<ProgressReport>& reports) { return !reports.empty(); }));
  EXPECT_TRUE(registry_.cancel(id));
  const auto reports = reports_at_end();
  EXPECT_EQ(stages(reports), (std::vector<JobStage>{JobStage::probing, JobStage::cancelled}));
  for (const auto& report : reports) EXPECT_EQ(report.facts, std::nullopt) << report.phase;
}

// Beyond the limit a job waits, saying so; a higher limit starts it at once, and
// stopping everything ends the waiting ones without their ever starting.
TEST_F(JobStages, AJobBeyondTheLimitWaitsQueuedUntilAPlaceIsFree) {
  const auto tool = write_fake_tool(temp_.path() / "bin", "sleep 30", "exit 9");
  fs::create_directories(folder_);
  JobTools tools;
  tools.ytdlp = ToolCommand(tool.string());
  // Set before the first start, so the second and third jobs find the only place taken.
  registry_.set_limit(1);
  std::vector<std::shared_ptr<Recorder>> recorders;
  for (int job = 0; job < 3; ++job) {
    // Three jobs run side by side here, so the fixture's single recorder_ and start() do not fit.
    auto recorder = std::make_shared<Recorder>();
    recorders.push_back(recorder);
    auto started = registry_.start(JobRequest{"https://example.invalid/v", folder_.string(), false}, tools, recorder,
                                   [recorder] { recorder->ended(); });
    ASSERT_TRUE(std::holds_alternative<JobId>(started));
  }
  // Makes a condition on the very first report. The stage is captured by value because the
  // returned lambda outlives this call.
  const auto first_is = [](JobStage stage) {
    return
        [stage](const std::vector<ProgressReport>& reports) { return !reports.empty() && reports[0].stage == stage; };
  };
  ASSERT_TRUE(recorders[0]->wait_until(first_is(JobStage::probing)));
  EXPECT_EQ(stages(recorders[1]->reports()), std::vector<JobStage>{JobStage::queued});
  EXPECT_EQ(stages(recorders[2]->reports()), std::vector<JobStage>{JobStage::queued});
  // Waiting jobs count as running: one probing and two queued make 3.
  EXPECT_EQ(registry_.running(), 3u);

  // Opens exactly one more place. The job queued first takes it, and the third stays queued.
  registry_.set_limit(2);
  ASSERT_TRUE(
      recorders[1]->wait_until([](const std::vector<ProgressReport>& reports) { return stages(reports).size() == 2; }));
  EXPECT_EQ(stages(recorders[1]->reports()), (std::vector<JobStage>{JobStage::queued, JobStage::probing}));
  EXPECT_EQ(stages(recorders[2]->reports()), std::vector<JobStage>{JobStage::queued});

  registry_.cancel_all();
  // Checked with no wait in between: once cancel_all returns, no job may be left and the cancelled
  // reports must already be recorded.
  EXPECT_EQ(registry_.running(), 0u);
  EXPECT_EQ(stages(recorders[0]->reports()), (std::vector<JobStage>{JobStage::probing, JobStage::cancelled}));
  EXPECT_EQ(stages(recorders[1]->reports()),
            (std::vector<JobStage>{JobStage::queued, JobStage::probing, JobStage::cancelled}));
  // Compares whole reports, not merged stages, so the job that never started must have sent
  // exactly these two.
  EXPECT_EQ(recorders[2]->reports(), (std::vector<ProgressReport>{queued_report(), cancelled_report()}));
  // The end callback is due for every job, including the one that never left the queue.
  for (const auto& recorder : recorders) EXPECT_TRUE(recorder->wait_for_end());
}

}  // namespace
}  // namespace velmo::e2e
