// Downloads started at the same moment start in the order of their numbers: with one
// place, a first job holding it, and five more started at once from five threads,
// each of the five begins only after every one numbered before it.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/job_registry.hpp"
#include "fake_tool.hpp"
#include "support/temp_folder.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kAtOnce = 5;
constexpr int kRounds = 25;

// Which jobs began, in the order they did, and how many have ended.
class StartOrder final : public JobEvents {
 public:
  void progress(JobId job, const ProgressReport& report) override {
    if (report.stage != JobStage::probing) return;
    std::lock_guard lock(mutex_);
    begun_.push_back(job);
  }
  void add_item(JobId, const HistoryItem&) override {}
  void choose_parts(JobId, const PartsOffer&) override {}

  void ended() {
    {
      std::lock_guard lock(mutex_);
      ++ended_;
    }
    changed_.notify_all();
  }
  bool wait_for_ends(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return ended_ >= count; });
  }
  std::vector<JobId> begun() const {
    std::lock_guard lock(mutex_);
    return begun_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<JobId> begun_;
  int ended_ = 0;
};

TEST(QueueOrder, JobsStartedAtOnceBeginInTheOrderOfTheirNumbers) {
  testing::TempFolder temp;
  const fs::path gate = temp.path() / "gate";
  // The first job's probe holds the one place until the gate is there; every probe
  // then fails at once, so the jobs after it run one by one.
  const fs::path tool = write_fake_tool(
      temp.path() / "bin",
      "[ \"$link\" != first ] || while [ ! -e '" + gate.string() + "' ]; do sleep 0.01; done\nexit 1", "exit 1");
  const fs::path folder = temp.path() / "out";
  fs::create_directories(folder);
  JobTools tools;
  tools.ytdlp = ToolCommand(tool.string());

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    fs::remove(gate);
    JobRegistry registry;
    registry.set_limit(1);
    auto order = std::make_shared<StartOrder>();
    auto start = [&](const std::string& link) {
      return registry.start(JobRequest{link, folder.string(), false}, tools, order, [order] { order->ended(); });
    };
    ASSERT_TRUE(std::holds_alternative<JobId>(start("first")));

    std::mutex mutex;
    std::condition_variable go;
    bool ready = false;
    std::vector<JobId> numbered;
    std::vector<std::thread> starters;
    for (int i = 0; i < kAtOnce; ++i) {
      starters.emplace_back([&] {
        {
          std::unique_lock lock(mutex);
          go.wait(lock, [&] { return ready; });
        }
        auto started = start("https://example.invalid/v");
        std::lock_guard lock(mutex);
        if (auto* id = std::get_if<JobId>(&started)) numbered.push_back(*id);
      });
    }
    {
      std::lock_guard lock(mutex);
      ready = true;
    }
    go.notify_all();
    for (auto& starter : starters) starter.join();
    std::ofstream(gate).put('x');

    ASSERT_TRUE(order->wait_for_ends(kAtOnce + 1));
    ASSERT_EQ(numbered.size(), static_cast<std::size_t>(kAtOnce));
    std::sort(numbered.begin(), numbered.end());
    const std::vector<JobId> begun = order->begun();
    ASSERT_EQ(begun.size(), static_cast<std::size_t>(kAtOnce + 1));
    EXPECT_EQ(std::vector<JobId>(begun.begin() + 1, begun.end()), numbered);
  }
}

}  // namespace
}  // namespace velmo::e2e
