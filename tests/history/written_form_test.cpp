// The written form, compared byte for byte with Python's
// json.dumps(value, indent=1, ensure_ascii=False), run as a child at test time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "history/history_store.hpp"
#include "history_test_support.hpp"
#include "platform/process.hpp"

namespace velmo::history {
namespace {

using testing::TempFolder;

// Each JSON text is read by Python and dumped in the written form; the answers come
// back as one ASCII-only JSON list so the transport itself cannot alter them.
constexpr const char* kOracle = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    texts = json.load(f)
sys.stdout.write(json.dumps([json.dumps(json.loads(t), indent=1, ensure_ascii=False) for t in texts]))
)";

std::vector<std::string> python_written_forms(const std::vector<std::string>& json_texts) {
  TempFolder folder;
  const auto input = folder / "texts.json";
  testing::write_bytes(input, Json(json_texts).dump());
  auto run = platform::run_captured({"python3", "-c", kOracle, input.string()}, std::chrono::seconds(60), 0);
  if (auto* error = std::get_if<platform::ProcessError>(&run)) {
    ADD_FAILURE() << "python3 did not run: " << error->message;
    return {};
  }
  const auto& done = std::get<platform::CapturedRun>(run);
  if (done.exit_status != 0) {
    ADD_FAILURE() << "python3 failed: " << done.err;
    return {};
  }
  return Json::parse(done.out).get<std::vector<std::string>>();
}

// Compares format_history with the oracle for every text; both read the same text.
void expect_matches_python(const std::vector<std::string>& json_texts) {
  const auto expected = python_written_forms(json_texts);
  ASSERT_EQ(expected.size(), json_texts.size());
  int failures = 0;
  for (std::size_t i = 0; i < json_texts.size() && failures < 10; ++i) {
    const std::string ours = format_history(Json::parse(json_texts[i]));
    if (ours != expected[i]) ++failures;
    EXPECT_EQ(ours, expected[i]) << "input: " << json_texts[i].substr(0, 200);
  }
}

std::string nested_text(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "[1, {\"k\": " : "[";
  text += "\"core\"";
  for (int i = depth - 1; i >= 0; --i) text += i % 2 == 0 ? "}]" : "]";
  return text;
}

TEST(WrittenForm, AwkwardValuesMatchPython) {
  expect_matches_python({
      // containers, empty and nested, with members kept in the order received
      R"([])",
      R"({})",
      R"([[], {}, [[]], {"a": {}}, [{}]])",
      R"({"b": 1, "a": [{"z": [1, {"y": []}]}], "": "empty key"})",
      R"({"a": 1, "b": 2, "a": 3})",
      nested_text(300),
      // what the page stores: Chinese names, Windows paths
      R"([{"file": "测试视频 第1集.mp4", "size": "12.3 MB", "time": "09:05:07",
           "folder": "C:\\Users\\张三\\Desktop\\Velmo下载",
           "path": "C:\\Users\\张三\\Desktop\\Velmo下载\\测试视频 第1集.mp4"},
          {"file": "a\"b'c.m4a", "size": "0.0 MB", "time": "23:59:59", "folder": "\\\\server\\share\\", "path": ""}])",
      // every control character, the escapes, and what stays unchanged
      R"(["\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f",
          "\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f",
          " \" \\ / \u007f \u0080 \u009f \u00a0 \u2028 \u2029 \ufeff \u200b \u3000",
          "😀 𝄞 \ud83d\ude00 \udbff\udfff"])",
      R"({"tab\tkey": 1, "quote\"key": 2, "中文键": 3, "\u001f": 4})",
      // whole numbers up to 64 bits either way
      R"([0, -0, 1, -1, 2147483648, 9223372036854775807, -9223372036854775808,
          9223372036854775808, 18446744073709551615])",
      // fractions on both sides of every switch between positional and exponent form
      R"([0.1, 1e16, 1e-05, 1e15, 123.456, -0.0, 0.0, 5e-324, 2.2250738585072014e-308,
          1.7976931348623157e308, 100.0, 1.5, 0.0001, 0.00012345, 1e-7, 1e22, 1e21,
          9999999999999998.0, 1234567890123456.7, 12345678901234567.0,
          0.30000000000000004, 9007199254740993.0, -2.5e-300, 3.14159e+2])",
      // the other scalars, also at the top level
      R"([true, false, null, {"k": null}])",
      R"("just text")",
      R"(42)",
      R"(3.5)",
      R"(null)",
      R"(true)",
  });
}

TEST(WrittenForm, RandomDoublesMatchPython) {
  std::mt19937_64 random(20240601);
  std::vector<std::string> texts;
  while (texts.size() < 20000) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    // Every other one in a human range, where positional form is common.
    if (texts.size() % 2 == 1) value = std::ldexp(std::fmod(value, 1.0), static_cast<int>(random() % 120) - 60);
    texts.push_back(Json(value).dump());
  }
  expect_matches_python(texts);
}

}  // namespace
}  // namespace velmo::history
