// Literals checked by a real JavaScript engine (node) run as a child.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "platform/process.hpp"
#include "shell/js_literal.hpp"
#include "support/hex.hpp"

namespace velmo {
namespace {

// Every literal, evaluated by a real JavaScript engine, gives back the exact text.
TEST(JsTextLiteral, RoundTripsThroughARealJavaScriptEngine) {
  // The text holding a NUL passes its length, 7, because building a std::string from a bare char
  // pointer would stop at the NUL and lose "end".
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
  // Stepping by 7 samples the code points that UTF-8 holds in one or two bytes. For example, 0x85
  // gives 0xC0 | 2 and 0x80 | 5, the bytes C2 85.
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
    // The inner scope closes the stream, so the whole script is flushed to disk before node opens
    // it.
    std::ofstream script(script_path, std::ios::binary);
    script << "const values = [\n";
    for (const auto& text : texts) script << js_text_literal(text) << ",\n";
    script << "];\nfor (const v of values) process.stdout.write(Buffer.from(v, 'utf8').toString('hex') + '\\n');\n";
  }
  auto run = platform::run_captured({"node", script_path.string()}, std::chrono::seconds(30), 0);
  // Removal comes before the assertions, since a failing ASSERT returns from the test at once and
  // would leave the script behind.
  std::filesystem::remove(script_path);
  ASSERT_TRUE(std::holds_alternative<platform::CapturedRun>(run)) << std::get<platform::ProcessError>(run).message;
  const auto& result = std::get<platform::CapturedRun>(run);
  ASSERT_EQ(result.exit_status, 0) << result.err;

  // Both sides print hex, one line per text, so newlines and NULs inside a text can't be mistaken
  // for separators.
  std::string expected;
  for (const auto& text : texts) expected += testing::hex(text) + "\n";
  EXPECT_EQ(result.out, expected);
}

}  // namespace
}  // namespace velmo
