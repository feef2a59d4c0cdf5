/*
 * Pins the exact JavaScript source produced for strings, numbers and whole calls. The first two
 * tests run tables of input and expected literal through js_text_literal and js_number_literal.
 * The last passes arrays of JsValue with their count to js_call, where the same quoting and number
 * forms appear as arguments.
 */
#include "shell/js_literal.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo {
namespace {

TEST(JsTextLiteral, QuoteChoiceAndEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "''"},
      {"a", "'a'"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"both ' and \"", "'both \\' and \"'"},
      {"back\\slash", "'back\\\\slash'"},
      {"tab\tnl\ncr\r", "'tab\\tnl\\ncr\\r'"},
      {std::string("\0\x1f\x7f", 3), "'\\x00\\x1f\\x7f'"},
      {"\u0080\u009f\u00a0\u00ad", "'\\x80\\x9f\\xa0\\xad'"},
      {"\u3000\u2028\u2029\u200b\ufeff\u0378\ue000", "'\\u3000\\u2028\\u2029\\u200b\\ufeff\\u0378\\ue000'"},
      {"中文 🎵 ⬇ … ✅ ❌", "'中文 🎵 ⬇ … ✅ ❌'"},
      {"\U000e0001", "'\\udb40\\udc01'"},
      {"\U0010ffff", "'\\udbff\\udfff'"},
      {"D:\\out\\a.mp4", "'D:\\\\out\\\\a.mp4'"},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(js_text_literal(text), literal) << text;
}

TEST(JsNumberLiteral, ShortestRoundTripWithOneDecimalForWholeValues) {
  // Plain decimals run from 0.0001 up to 1e15 here, while 1.5e-05 and 1e+16 take an exponent.
  // Comparing text also lets NaN match, which is unequal to itself as a number.
  const std::pair<double, std::string> cases[] = {
      {50.0, "50.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {24.17, "24.17"},
      {5 + 42.6 * 0.45, "24.17"},
      {0.1, "0.1"},
      {1e-4, "0.0001"},
      {1.5e-5, "1.5e-05"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {123.456, "123.456"},
      {-2.5, "-2.5"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {std::nan(""), "NaN"},
  };
  for (const auto& [value, literal] : cases) EXPECT_EQ(js_number_literal(value), literal) << literal;
}

TEST(JsCall, RendersTheReportAndTheItemAsThePageReceivesThem) {
  const JsValue report[] = {2, std::string("🔍 正在解析视频信息…"), std::string("调用 yt-dlp 获取元数据"), std::string(),
                            std::string()};
  EXPECT_EQ(js_call("setProgress", report, 5), "setProgress(2,'🔍 正在解析视频信息…','调用 yt-dlp 获取元数据','','')");
  const JsValue item[] = {HistoryItem{"a.mp4", "12.3 MB", "08:15:02", "D:\\out", "D:\\out\\a.mp4"}};
  EXPECT_EQ(js_call("addItem", item, 1),
            "addItem({'file': 'a.mp4', 'size': '12.3 MB', 'time': '08:15:02', 'folder': 'D:\\\\out', 'path': "
            "'D:\\\\out\\\\a.mp4'})");
  // A null array is fine with a count of zero and gives empty parentheses.
  EXPECT_EQ(js_call("f", nullptr, 0), "f()");
  // The integer -3 stays bare, while the double 50.0 keeps its decimal.
  const JsValue numbers[] = {-3, 50.0};
  EXPECT_EQ(js_call("f", numbers, 2), "f(-3,50.0)");
}

}  // namespace
}  // namespace velmo
