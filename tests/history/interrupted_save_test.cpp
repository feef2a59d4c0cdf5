// A saving process killed at random moments never leaves a torn history file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.hpp"
#include "history_test_support.hpp"

namespace velmo::history {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What is asserted after every kill:
// - the file holds exactly the old or exactly the new written form;
// - at most one temporary file is left, named for the killed process: the one save
//   that was in flight. It is removed before the next round, so leftovers cannot
//   pile up unnoticed.
// Over the whole run, some kills must have landed inside a save and some saves must
// have completed, or the test proved nothing.
TEST(InterruptedSave, KilledSaverLeavesOldOrNewContent) {
  testing::TempFolder folder;
  const fs::path file = folder / "history.json";
  const Json old_value = testing::history_items(300, "old");
  const Json new_value = testing::history_items(300, "new");
  const std::string old_bytes = format_history(old_value);
  const std::string new_bytes = format_history(new_value);

  // Kill moments spread over about two cycles of the child (a save of each value),
  // counted from when the child is running: fork itself can take longer than a save.
  const auto started = Clock::now();
  for (int i = 0; i < 3; ++i) save_history(file, old_value);
  const auto one_save = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started) / 3;

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> delay_us(0, 4 * one_save.count() + 500);
  int kills_inside_a_save = 0;
  int rounds_ending_new = 0;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    int running[2];
    ASSERT_EQ(::pipe(running), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      ::close(running[0]);
      if (::write(running[1], "r", 1) != 1) ::_exit(1);
      for (;;) {
        save_history(file, new_value);
        save_history(file, old_value);
      }
    }
    ::close(running[1]);
    char ready = 0;
    const bool child_ran = ::read(running[0], &ready, 1) == 1;
    ::close(running[0]);
    if (child_ran) std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(saver, SIGKILL);
    ASSERT_EQ(::waitpid(saver, nullptr, 0), saver);
    ASSERT_TRUE(child_ran) << "round " << round;

    const std::string bytes = testing::read_bytes(file);
    ASSERT_TRUE(bytes == old_bytes || bytes == new_bytes)
        << "round " << round << ": torn file of " << bytes.size() << " bytes";
    if (bytes == new_bytes) ++rounds_ending_new;

    std::vector<std::string> leftovers;
    for (const auto& name : testing::entry_names(folder.path())) {
      if (name != "history.json") leftovers.push_back(name);
    }
    ASSERT_LE(leftovers.size(), 1u) << "round " << round;
    if (!leftovers.empty()) {
      EXPECT_TRUE(leftovers[0].starts_with("history.json.tmp-" + std::to_string(saver) + "-")) << leftovers[0];
      fs::remove(folder / leftovers[0]);
      ++kills_inside_a_save;
    }
  }
  EXPECT_GT(kills_inside_a_save, 0);
  EXPECT_GT(rounds_ending_new, 0);
  RecordProperty("kills_inside_a_save", kills_inside_a_save);
  RecordProperty("rounds_ending_new", rounds_ending_new);
  RecordProperty("one_save_us", static_cast<int>(one_save.count()));
}

}  // namespace
}  // namespace velmo::history
