/*
 * Checks a small regular expression matcher against Python's own re module. Every pattern is
 * paired with every identifier, the pairs go to one Python process as JSON, and its answers are
 * compared by index with those of python_pattern_matches, so both sides must keep the same order.
 * Two further tests need no Python: they expect std::nullopt, which is neither match nor mismatch,
 * for patterns outside the supported language and for searches that would cost too much.
 */
#include "tools/python_pattern.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/process.hpp"
#include "support/script_server.hpp"

namespace velmo {
namespace {

const char* const kIdentifiers[] = {
    "zip Python 3.11.2 (CPython x86_64 64bit) - Linux-6.1.0-18-amd64-x86_64-with-glibc2.36 (OpenSSL 3.0.11 19 "
    "Sep 2023, glibc 2.36)",
    "zip Python 3.8.10 (CPython x86_64 64bit) - Linux-5.4.0-x86_64-with-glibc2.31 (OpenSSL 1.1.1f, glibc 2.31)",
    "zip Python 3.9.2 (CPython aarch64 64bit) - Linux-5.10.0-aarch64-with-glibc2.31 (OpenSSL 1.1.1n, glibc 2.31)",
    "linux_aarch64_exe Python 3.13.0 (CPython aarch64 64bit) - Linux-5.4-aarch64-with-glibc2.28 (OpenSSL 3.0, "
    "glibc 2.28)",
    "win_x86_exe Python 3.8.10 (CPython x86 32bit) - Windows-7-6.1.7601-SP1 (OpenSSL 1.1.1k)",
    "linux_dir Linux-6.1.0-x86_64-with-glibc2.36",
    "",
};

// yt-dlp's lock patterns as its releases have published them, and the rest of the
// language this reader takes.
const char* const kPatterns[] = {
    R"(.+ Python 3\.6)",
    R"((?!win_x86_exe).+ Python 3\.7)",
    R"(win_x86_exe .+ Windows-(?:Vista|2008Server))",
    R"(py2exe .+)",
    R"(linux_(?:armv7l|aarch64)_exe .+-glibc2\.(?:[12]?\d|30)\b)",
    R"((?!\w+_exe).+ Python 3\.8)",
    R"(win(?:_x86)?_exe Python 3\.[78].+ Windows-(?:7-|2008ServerR2))",
    R"((?!\w+_exe).+ Python 3\.9)",
    R"(zip Python 3\.(?:[0-9]|10)\b)",
    R"(zip Python 3\.(?:[0-9]|10)\.)",
    R"((?=zip).{3} P)",
    R"(\w+ Python 3\.\d{1,2}\.\d+ \(CPython (x86_64|aarch64) 64bit\))",
    R"([^ ]+_exe)",
    R"([a-z_]+? Python)",
    R"(.*?glibc 2\.3[0-5]\))",
    R"(.*glibc 2\.36\)$)",
    R"(^zip\s)",
    R"(\Azip.*\Z)",
    R"(linux_dir .+-with-glibc2\.(?:2\d|3[0-5])\b)",
    R"(a{2,}|zip|x)",
    R"(zip P{1}y{0,1}t{,3}hon)",
    R"([\d.]+)",
    R"(\bzip\B)",
    R"(zi[p-q] []P]ython)",
    R"(.*Windows-[^-]+-)",
    R"()",
};

// Python's own answer for every pattern and text, in one run.
std::vector<bool> python_answers(const std::vector<std::pair<std::string, std::string>>& cases) {
  nlohmann::json table = nlohmann::json::array();
  for (const auto& [pattern, text] : cases) table.push_back({pattern, text});
  // re.match ties the pattern to the start of the text but not to its end, so the matcher under
  // test must do the same. The table travels as one argument, which spares starting Python for
  // each pair.
  const std::string script =
      "import json, re, sys\n"
      "print(json.dumps([re.match(p, t) is not None for p, t in json.loads(sys.argv[1])]))\n";
  auto run =
      platform::run_captured({testing::test_python(), "-I", "-c", script, table.dump()}, std::chrono::seconds(20), 0);
  const auto* captured = std::get_if<platform::CapturedRun>(&run);
  // An empty vector stands for failure; the caller's size check turns it into a test failure
  // before anything is indexed.
  if (captured == nullptr || captured->exit_status != 0) return {};
  return nlohmann::json::parse(captured->out).get<std::vector<bool>>();
}

TEST(PythonPattern, AgreesWithPythonOnLockPatterns) {
  std::vector<std::pair<std::string, std::string>> cases;
  for (const char* pattern : kPatterns)
    for (const char* identifier : kIdentifiers) cases.emplace_back(pattern, identifier);
  const std::vector<bool> expected = python_answers(cases);
  ASSERT_EQ(expected.size(), cases.size()) << "python3 did not answer";
  int matched = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // An example: zip Python 3\.(?:[0-9]|10)\b rejects 3.11.2, because after the first 1 comes
    // another digit and so no word boundary, but accepts 3.8.10, where a dot follows the 8.
    const auto answer = python_pattern_matches(cases[i].first, cases[i].second);
    ASSERT_TRUE(answer.has_value()) << cases[i].first;
    EXPECT_EQ(*answer, expected[i]) << "pattern " << cases[i].first << "\ntext " << cases[i].second;
    matched += expected[i] ? 1 : 0;
  }
  // The table must exercise both answers, not just one.
  EXPECT_GT(matched, 20);
  // With 26 patterns and 7 identifiers there are 182 pairs, so between 21 and 161 of them must
  // match.
  EXPECT_LT(matched, static_cast<int>(cases.size()) - 20);
}

TEST(PythonPattern, WhatItDoesNotTakeIsNoAnswer) {
  // Some of these are errors in Python too, such as a{3,1}; others, such as (?i)zip and the
  // lookbehind, are valid there but not taken here. Both kinds must give no answer, since false
  // would read as a real mismatch.
  const char* const unreadable[] = {
      "(unclosed",
      "closed)",
      "[abc",
      "a**",
      "*a",
      "(?i)zip",
      "(?<=a)b",
      R"(\1)",
      R"(\p{L})",
      "a{3,1}",
      "(?P<n",
      "z\\",
      "((((((((((((((((((((((((((((((((((a))))))))))))))))))))))))))))))))))",
      "^*",
      "[z-a]",
      R"([\p])",
  };
  for (const char* pattern : unreadable)
    EXPECT_EQ(python_pattern_matches(pattern, "zip Python 3.11"), std::nullopt) << pattern;
}

TEST(PythonPattern, CatastrophicBacktrackingGivesUpInsteadOfHanging) {
  const std::string text(40, 'a');
  // The text has no b, so plain backtracking would try every way of sharing 40 letters among the
  // nested stars before failing.
  EXPECT_EQ(python_pattern_matches("(a*)*(a*)*(a*)*b", text), std::nullopt);
  EXPECT_EQ(python_pattern_matches(std::string(2000, 'a'), "a"), std::nullopt);
}

}  // namespace
}  // namespace velmo
