#include "engine/list_titles.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// What a flat run with --dump-pages prints: a mark, then each page's bytes in base64.
std::string dumped(const std::vector<std::string>& pages) {
  std::string out = "[BilibiliCollectionList] 1_2: Downloading page 0\n";
  for (const auto& page : pages)
    out += "[BilibiliCollectionList] Dumping request to https://api.bilibili.com/x\n" + page + "\n";
  return out;
}

TEST(ListTitles, EveryListPagesVideosByTheirIds) {
  const auto videos = listed_videos(
      dumped(
          {"eyJjb2RlIjogMCwgImRhdGEiOiB7ImFyY2hpdmVzIjogW3siYnZpZCI6ICJCVjFhIiwgInRpdGxlIjogIuWQiOmbhuS4gCIsICJkdXJhdGl"
           "vbiI6IDYxfSwgeyJidmlkIjogIkJWMWIiLCAidGl0bGUiOiAi6KGMXG7kuowiLCAiZHVyYXRpb24iOiAtMX1dfX0=",
           "eyJjb2RlIjogMCwgImRhdGEiOiB7Im1lZGlhcyI6IFt7ImJ2aWQiOiAiQlYxYyIsICJ0aXRsZSI6ICLmlLbol48iLCAiZHVyYXRpb24iOiA"
           "zLjV9LCB7ImJ2aWQiOiA3LCAidGl0bGUiOiAieCJ9XX19",
           "eyJjb2RlIjogMCwgImRhdGEiOiB7Imxpc3QiOiB7InZsaXN0IjogW3siYnZpZCI6ICJCVjFkIiwgInRpdGxlIjogIuaKleeovyIsICJsZW5"
           "ndGgiOiAiMTowMjowMyJ9LCB7ImJ2aWQiOiAiQlYxZSIsICJ0aXRsZSI6ICLlnY/plb/luqYiLCAibGVuZ3RoIjogIjE6eCJ9XX19fQ==",
           "eyJjb2RlIjogMCwgImRhdGEiOiB7Imxpc3QiOiBbeyJidmlkIjogIkJWMWYiLCAidGl0bGUiOiAi56iN5ZCOIiwgImR1cmF0aW9uIjogOX1"
           "dfX0=",
           "PGh0bWw+", "!!"}) +
      "eyJjb2RlIjogMCwgImRhdGEiOiB7ImFyY2hpdmVzIjogW3siYnZpZCI6ICJCVjFhIiwgInRpdGxlIjogIuWQiOmbhuS4gCIsICJkdXJhdGlvbiI6"
      "IDYxfSwgeyJidmlkIjogIkJWMWIiLCAidGl0bGUiOiAi6KGMXG7kuowiLCAiZHVyYXRpb24iOiAtMX1dfX0=\n");
  const std::map<std::string, ListedVideo> expected{
      {"BV1a", {"合集一", 61}}, {"BV1b", {"行 二", std::nullopt}},  {"BV1c", {"收藏", 3.5}},
      {"BV1d", {"投稿", 3723}}, {"BV1e", {"坏长度", std::nullopt}}, {"BV1f", {"稍后", 9}}};
  EXPECT_EQ(videos, expected);
  EXPECT_TRUE(listed_videos("").empty());
  EXPECT_TRUE(listed_videos("Dumping request to x").empty());
}

TEST(ListTitles, OnlyMissingTitlesAndLengthsAreFilledIn) {
  ListListing listing{"列表",
                      {{"https://www.bilibili.com/video/BV1a", "", std::nullopt},
                       {"https://www.bilibili.com/video/BV1c?p=2", "自己的标题", 10},
                       {"https://www.bilibili.com/video/BV1z", "", std::nullopt}}};
  name_entries(listing, {{"BV1a", {"合集一", 61}}, {"BV1c", {"收藏", 3.5}}});
  EXPECT_EQ(listing.entries[0], (ListEntry{"https://www.bilibili.com/video/BV1a", "合集一", 61}));
  EXPECT_EQ(listing.entries[1], (ListEntry{"https://www.bilibili.com/video/BV1c?p=2", "自己的标题", 10}));
  EXPECT_EQ(listing.entries[2], (ListEntry{"https://www.bilibili.com/video/BV1z", "", std::nullopt}));
}

TEST(ListTitles, ALongTitleIsCutToOneRowsWorth) {
  const std::string page =
      "eyJkYXRhIjogeyJhcmNoaXZlcyI6IFt7ImJ2aWQiOiAiQlYxbCIsICJ0aXRsZSI6ICJ4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHgifV19fQ==";
  const auto videos = listed_videos(dumped({page}));
  ASSERT_EQ(videos.count("BV1l"), 1u);
  EXPECT_EQ(videos.at("BV1l").title.size(), 200u);
}

}  // namespace
}  // namespace velmo
