/*
 * Checks how probe output is split into entries of title, duration and resolution, and how a part
 * number is added to a video link.
 */
#include "engine/video_parts.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(ProbeEntries, OneLineKeepsTheFieldRules) {
  struct Case {
    std::string output;
    ProbeEntry entry;
  };
  // A missing duration or resolution becomes "?" but a missing title stays empty. Blank output
  // still gives one entry, and a fourth field is dropped.
  const Case cases[] = {
      {"标题|3.001|640x360\n", {"标题", "3.001", "640x360"}},
      {"", {"", "?", "?"}},
      {"  \n", {"", "?", "?"}},
      {"only title", {"only title", "?", "?"}},
      {"a|b|c|d", {"a", "b", "c"}},
      {"\n\n a|1|NA \n\n", {"a", "1", "NA"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe_entries(c.output), std::vector<ProbeEntry>{c.entry}) << c.output;
  }
}

TEST(ProbeEntries, SeveralLinesAreSeveralEntriesWithoutLineBreaksInFields) {
  auto entries = probe_entries("v p01 一|3.001|640x360\nv p02 二|4|320x240\n\nv p03 三\n");
  // The blank line between parts gives no entry, so four lines yield three.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (ProbeEntry{"v p01 一", "3.001", "640x360"}));
  EXPECT_EQ(entries[1], (ProbeEntry{"v p02 二", "4", "320x240"}));
  EXPECT_EQ(entries[2], (ProbeEntry{"v p03 三", "?", "?"}));
  for (const auto& entry : entries) {
    for (const auto* field : {&entry.title, &entry.duration, &entry.resolution}) {
      EXPECT_EQ(field->find('\n'), std::string::npos);
    }
  }
}

TEST(PartLink, AddsThePartToTheQueryBeforeAnyFragment) {
  EXPECT_EQ(part_link("https://www.bilibili.com/video/BV1tHr4e3P7a", 2),
            "https://www.bilibili.com/video/BV1tHr4e3P7a?p=2");
  // An existing query is continued with & instead of a second question mark.
  EXPECT_EQ(part_link("https://h/video/av1/?t=5", 12), "https://h/video/av1/?t=5&p=12");
  EXPECT_EQ(part_link("https://h/v#top", 1), "https://h/v?p=1#top");
}

}  // namespace
}  // namespace velmo
