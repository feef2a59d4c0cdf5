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
  velmo::testing::KillMoments moments([&] { EXPECT_TRUE(SettingsStore(file).save(old_record)); });
  int rounds_ending_new = 0;
  for (int round = 0; round < 60; ++round) {
    const pid_t saver = velmo::testing::kill_saver_after(
        [&] {
          SettingsStore(file).save(new_record);
          SettingsStore(file).save(old_record);
        },
        moments.next());
    ASSERT_GT(saver, 0) << "round " << round;

    const Json loaded = history::read_stored_json(file).value_or(Json());
    ASSERT_TRUE(loaded == old_record || loaded == new_record) << "round " << round;
    if (loaded == new_record) ++rounds_ending_new;
    for (const auto& name : history::testing::entry_names(folder.path()))
      if (name != "settings.json") std::filesystem::remove(folder / name);
  }
  EXPECT_GT(rounds_ending_new, 0);
}

}  // namespace
}  // namespace velmo::settings
