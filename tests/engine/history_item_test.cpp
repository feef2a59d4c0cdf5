/*
 * Checks the texts of a history item: its size in units of 1048576 bytes, its local time and its
 * path.
 */
#include "engine/history_item.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "support/platform_expectations.hpp"

namespace velmo {
namespace {

TEST(SizeText, OneDecimalMebibytesHalvesToEven) {
  // 12897484 bytes are 12.2999… and round up. The 5 is a uintmax_t so that the product,
  // 5368709120, is not computed in int, where it would overflow.
  const std::pair<std::uintmax_t, const char*> cases[] = {
      {0, "0.0 MB"},
      {1048576, "1.0 MB"},
      {1048575, "1.0 MB"},
      {52428, "0.0 MB"},                // 0.04999…
      {52429, "0.1 MB"},                // 0.0500003…
      {1048576 / 4, "0.2 MB"},          // exactly 0.25 → even
      {1048576 * 3 / 4 / 1, "0.8 MB"},  // exactly 0.75 → even
      {12897484, "12.3 MB"},
      {std::uintmax_t{5} * 1024 * 1048576, "5120.0 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
}

TEST(HistoryItem, JoinsTheFolderTextAsGiven) {
  auto item = make_history_item("a b.mp4", 1048576, std::time(nullptr), "rel/out");
  EXPECT_EQ(item.file, "a b.mp4");
  EXPECT_EQ(item.size, "1.0 MB");
  EXPECT_EQ(item.folder, "rel/out");
  EXPECT_EQ(item.path, std::string("rel/out") + testing::kSeparator + "a b.mp4");
  // Only the form is checked, because the time depends on the machine's zone.
  EXPECT_TRUE(std::regex_match(item.time, std::regex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"))) << item.time;
  // A folder that ends in a slash gets no second separator.
  EXPECT_EQ(make_history_item("x", 0, 0, "/out/").path, "/out/x");
}

TEST(ClockText, IsLocalTime) {
  std::time_t when = 1700000000;
  // One thread only: the shared result of std::localtime is safe here and exists everywhere.
  const std::tm local = *std::localtime(&when);
  // The time takes 8 characters and a terminating null, so 16 bytes are enough.
  char expected[16];
  std::strftime(expected, sizeof expected, "%H:%M:%S", &local);
  EXPECT_EQ(clock_text(when), expected);
}

}  // namespace
}  // namespace velmo
