#include "shell/js_literal.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/process.hpp"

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
  EXPECT_EQ(js_call("f", nullptr, 0), "f()");
  const JsValue numbers[] = {-3, 50.0};
  EXPECT_EQ(js_call("f", numbers, 2), "f(-3,50.0)");
}

// Every literal, evaluated by a real JavaScript engine, gives back the exact text.
TEST(JsTextLiteral, RoundTripsThroughARealJavaScriptEngine) {
  std::vector<std::string> texts = {
      "",
      "plain",
      "it's",
      "\"",
      "'\"",
      "both ' and \" and \\' and \\\"",
      "\\",
      "\\\\'",
      "a\\nb",
      "line\nfeed",
      "cr\rlf\r\n",
      "\t",
      std::string("nul\0end", 7),
      "\x01\x1b[31m\x7f",
      "\u0085\u00a0\u00ad\u061c\u180e\u2028\u2029\u200b\u200d\u2060\u2066\ufeff\ufff9\ufffe\uffff",
      "\ue000\uf8ff\U000f0000\U0010fffd",
      "\u0378\u0888\U0001fffe\U000e0080",
      "中文标题：《测试》",
      "🎵⬇🔗✅❌🔍📺🔄 emoji 👨‍👩‍👧 flags 🇨🇳",
      "\U0001D7D8\U00020000\U000e0001",
      "</script><img src=x onerror=alert(1)>",
      "${x}`",
      "\u2028alert(1)\u2029",
  };
  for (char32_t cp = 0; cp < 0x800; cp += 7) {
    std::string s;
    if (cp < 0x80)
      s += static_cast<char>(cp);
    else
      s += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    texts.push_back(s);
  }

  auto script_path = std::filesystem::temp_directory_path() / ("velmo_literals_" + std::to_string(::getpid()) + ".js");
  {
    std::ofstream script(script_path, std::ios::binary);
    script << "const values = [\n";
    for (const auto& text : texts) script << js_text_literal(text) << ",\n";
    script << "];\nfor (const v of values) process.stdout.write(Buffer.from(v, 'utf8').toString('hex') + '\\n');\n";
  }
  auto run = platform::run_captured({"node", script_path.string()}, std::chrono::seconds(30), 0);
  std::filesystem::remove(script_path);
  ASSERT_TRUE(std::holds_alternative<platform::CapturedRun>(run)) << std::get<platform::ProcessError>(run).message;
  const auto& result = std::get<platform::CapturedRun>(run);
  ASSERT_EQ(result.exit_status, 0) << result.err;

  std::string expected;
  for (const auto& text : texts) expected += testing::hex(text) + "\n";
  EXPECT_EQ(result.out, expected);
}

}  // namespace
}  // namespace velmo
