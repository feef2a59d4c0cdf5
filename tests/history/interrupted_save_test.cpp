// A saving process killed at random moments never leaves a torn history file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/history_store.hpp"
#include "history_test_support.hpp"
#include "support/killed_saver.hpp"

namespace velmo::history {
namespace {

namespace fs = std::filesystem;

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

  velmo::testing::KillMoments moments([&] { save_history(file, old_value); });
  int kills_inside_a_save = 0;
  int rounds_ending_new = 0;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t saver = velmo::testing::kill_saver_after(
        [&] {
          save_history(file, new_value);
          save_history(file, old_value);
        },
        moments.next());
    ASSERT_GT(saver, 0) << "round " << round;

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
  RecordProperty("one_save_us", static_cast<int>(moments.one_save().count()));
}

}  // namespace
}  // namespace velmo::history
