/*
 * Tests the daily limit on update checks, which record_update_check stores in a JSON file and
 * update_check_due reads back; the time is an argument, so nothing waits.
 */
#include "tools/update_schedule.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.hpp"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// The unnamed stream closes at the end of the statement, so the text is on file before the next
// read.
void write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(UpdateSchedule, LooksAtMostOnceADay) {
  testing::TempFolder folder;
  const auto file = folder.path() / "last-check.json";
  const Clock::time_point now = Clock::from_time_t(1'800'000'000);
  EXPECT_TRUE(update_check_due(file, now));
  ASSERT_TRUE(record_update_check(file, now));
  EXPECT_FALSE(update_check_due(file, now));
  // The limit ends at exactly 24 hours: a minute earlier is still too soon.
  EXPECT_FALSE(update_check_due(file, now + 23h + 59min));
  EXPECT_TRUE(update_check_due(file, now + 24h));
  // A clock set back must not silence the check for ever.
  EXPECT_TRUE(update_check_due(file, now - 1h));
}

TEST(UpdateSchedule, AnUnreadableRecordMeansDue) {
  testing::TempFolder folder;
  const auto file = folder.path() / "last-check.json";
  const Clock::time_point now = Clock::from_time_t(1'800'000'000);
  // Where the number is 1800000000 it equals now, so accepting it in any of these forms would make
  // the check not due and fail the test.
  for (const std::string& text : std::initializer_list<std::string>{
           "", "not json", "[]", R"({"checkedAt": "1800000000"})", R"({"checkedAt": 1.8e9})", R"({"other": 1})",
           std::string(5000, ' ') + R"({"checkedAt": 1800000000})"}) {
    write(file, text);
    EXPECT_TRUE(update_check_due(file, now)) << text;
  }
}

}  // namespace
}  // namespace velmo
