/*
 * Feeds texts in chunks through the splitter and compares the lines collected, calling finish()
 * for a last line without a break.
 */
#include "text/line_splitter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmo {
namespace {

std::vector<std::string> split(const std::vector<std::string>& chunks, std::size_t cap = 1 << 20) {
  std::vector<std::string> lines;
  LineSplitter splitter(cap);
  auto collect = [&](std::string_view line) { lines.emplace_back(line); };
  for (const auto& chunk : chunks) splitter.feed(chunk, collect);
  splitter.finish(collect);
  return lines;
}

TEST(LineSplitter, EndsLinesAtCrlfLoneCrAndLoneLf) {
  EXPECT_EQ(split({"a\r\nb\rc\nd"}), (std::vector<std::string>{"a", "b", "c", "d"}));
  // The first CR ends "b"; the CRLF behind it ends an empty line.
  EXPECT_EQ(split({"a\n\nb\r\r\n"}), (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(LineSplitter, CrlfSplitAcrossChunksIsOneBreak) {
  // The empty chunk must not make the splitter forget the CR before it, or "\n" would add an empty
  // line.
  EXPECT_EQ(split({"a\r", "\nb\r", "", "\n", "c\r", "d"}), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(LineSplitter, LongLineKeepsItsHeadAndTheNextLineIsWhole) {
  // With a cap of 150, 100 x and 50 y are kept; the other 50 y are dropped.
  auto lines = split({std::string(100, 'x'), std::string(100, 'y') + "\nnext\n"}, 150);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(100, 'x') + std::string(50, 'y'));
  EXPECT_EQ(lines[1], "next");
}

}  // namespace
}  // namespace velmo
