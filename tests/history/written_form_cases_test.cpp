// The written form where no comparison is needed: exact small cases, and the values
// it must refuse or write differently from Python.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "history/history_store.hpp"
#include "history_test_support.hpp"

namespace velmo::history {
namespace {

TEST(WrittenForm, SmallCasesAreExact) {
  EXPECT_EQ(format_history(Json::array()), "[]");
  EXPECT_EQ(format_history(Json::parse(R"([{"a": [1]}])")), "[\n {\n  \"a\": [\n   1\n  ]\n }\n]");
  EXPECT_EQ(format_history(Json("\x7f\xc3\xa9\x1f")), "\"\x7f\xc3\xa9\\u001f\"");
}

// Python would write Infinity and NaN, which no JSON reader accepts: the whole
// history would be lost at the next start. null keeps the rest readable.
TEST(WrittenForm, NonFiniteNumbersAreWrittenAsNull) {
  const Json value = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(format_history(value), "[\n null,\n null,\n null\n]");
}

TEST(WrittenForm, ValuesThatCannotBeWrittenGiveEmptyText) {
  const std::vector<std::pair<std::string, Json>> cases = {
      {"lone high surrogate", Json::array({"ok", "\xed\xa0\x80"})},
      {"lone low surrogate", Json("\xed\xbf\xbf")},
      {"stray continuation byte", Json("a\x80")},
      {"truncated sequence", Json("\xe6\xb5")},
      {"overlong slash", Json("\xc0\xaf")},
      {"beyond U+10FFFF", Json("\xf4\x90\x80\x80")},
      {"invalid key", Json::object({{"\xff", 1}})},
      {"513 levels", testing::nested_arrays(513)},
      {"binary", Json::binary({1, 2, 3})},
  };
  for (const auto& [name, value] : cases) EXPECT_EQ(format_history(value), "") << name;
}

TEST(WrittenForm, FiveHundredTwelveLevelsAreWritten) {
  const std::string text = format_history(testing::nested_arrays(512));
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 512);
  EXPECT_NE(text.find("\n" + std::string(511, ' ') + "[]\n" + std::string(510, ' ') + "]"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n ]\n]"));
}

}  // namespace
}  // namespace velmo::history
