// A saving process killed at random moments leaves the old or the new settings file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "history_test_support.hpp"
#include "settings/settings_store.hpp"
#include "support/killed_saver.hpp"

namespace velmo::settings {
namespace {

TEST(InterruptedSettingsSave, KilledSaverLeavesOldOrNewRecord) {
  history::testing::TempFolder folder;
  const auto file = folder / "settings.json";
  Json old_record = default_settings();
  Json new_record = Json{{"cookies", {{"mode", "file"}, {"browser", "firefox"}, {"profile", ""}, {"file", "/c.txt"}}},
                         {"quality", "best"}};
  // Padding in an unknown key makes a save long enough to be hit part way.
  old_record["padding"] = std::string(200000, 'o');
  new_record["padding"] = std::string(200000, 'n');
  velmo::testing::KillMoments moments([&] { EXPECT_TRUE(save_settings(file, old_record)); });
  int rounds_ending_new = 0;
  for (int round = 0; round < 60; ++round) {
    const pid_t saver = velmo::testing::kill_saver_after(
        [&] {
          save_settings(file, new_record);
          save_settings(file, old_record);
        },
        moments.next());
    ASSERT_GT(saver, 0) << "round " << round;

    const Json loaded = load_settings(file);
    ASSERT_TRUE(loaded == old_record || loaded == new_record) << "round " << round;
    if (loaded == new_record) ++rounds_ending_new;
    for (const auto& name : history::testing::entry_names(folder.path()))
      if (name != "settings.json") std::filesystem::remove(folder / name);
  }
  EXPECT_GT(rounds_ending_new, 0);
}

}  // namespace
}  // namespace velmo::settings
