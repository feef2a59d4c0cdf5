#include "engine/video_facts.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(VideoFacts, OnlyWhatTheProbeGaveBecomesAFact) {
  struct Case {
    ProbeEntry entry;
    VideoFacts expected;
  };
  const Case cases[] = {
      {{"标题", "213", "1920x1080"}, {"标题", 213.0, "1920x1080"}},
      {{"t", "12.5", "audio only"}, {"t", 12.5, "audio only"}},
      {{"t", "0", "640x360"}, {"t", 0.0, "640x360"}},
      // yt-dlp prints NA for a field it has no value for; the probe's "?" is a missing field.
      {{"t", "NA", "NA"}, {"t", std::nullopt, ""}},
      {{"t", "?", "?"}, {"t", std::nullopt, ""}},
      {{"", "", ""}, {"", std::nullopt, ""}},
      // Not a number of seconds as a whole.
      {{"t", "213s", "x"}, {"t", std::nullopt, "x"}},
      {{"t", " 213", "x"}, {"t", std::nullopt, "x"}},
      {{"t", "-1", "x"}, {"t", std::nullopt, "x"}},
      {{"t", "inf", "x"}, {"t", std::nullopt, "x"}},
      {{"t", "nan", "x"}, {"t", std::nullopt, "x"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(video_facts(c.entry), c.expected)
        << c.entry.title << "|" << c.entry.duration << "|" << c.entry.resolution;
}

}  // namespace
}  // namespace velmo
