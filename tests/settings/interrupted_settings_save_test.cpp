// A saving process killed at random moments leaves the old or the new settings file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "history_test_support.hpp"
#include "settings/settings_store.hpp"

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
  // Kill moments spread over about two cycles of the child, as measured here.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(save_settings(file, old_record));
  const auto one_save =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 3;

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> delay_us(0, 4 * one_save.count() + 500);
  int rounds_ending_new = 0;
  for (int round = 0; round < 60; ++round) {
    int running[2];
    ASSERT_EQ(::pipe(running), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      ::close(running[0]);
      if (::write(running[1], "r", 1) != 1) ::_exit(1);
      for (;;) {
        save_settings(file, new_record);
        save_settings(file, old_record);
      }
    }
    ::close(running[1]);
    char ready = 0;
    const bool child_ran = ::read(running[0], &ready, 1) == 1;
    ::close(running[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(saver, SIGKILL);
    ASSERT_EQ(::waitpid(saver, nullptr, 0), saver);
    ASSERT_TRUE(child_ran);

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
