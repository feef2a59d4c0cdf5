/*
 * Feeds captured yt-dlp output to the code that recovers titles, lengths and a list's total from
 * the pages dumped into it. Tests wrap JSON pages as the log would show them, pass the text to
 * listed_videos or listed_total, and compare the result; name_entries then merges such a map into
 * a listing. Pages are given either already in base64 or as readable JSON that a local encoder
 * converts first.
 */
#include "engine/list_titles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace velmo {
namespace {

// What a flat run with --dump-pages prints: a mark, then each page's bytes in base64.
std::string dumped(const std::vector<std::string>& pages) {
  // The output opens with an ordinary progress line, so a reader has to find the marks rather than
  // take the first line for a page.
  std::string out = "[BilibiliCollectionList] 1_2: Downloading page 0\n";
  for (const auto& page : pages)
    out += "[BilibiliCollectionList] Dumping request to https://api.bilibili.com/x\n" + page + "\n";
  return out;
}

// Pages of several shapes end up in one map keyed by video id. The page "!!" is not base64 and
// adds no entry, and neither does the last line, which follows the pages without a mark of its
// own.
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
  // A length that can't be used costs only the length: BV1b and BV1e keep their titles and hold
  // nullopt.
  const std::map<std::string, ListedVideo> expected{
      {"BV1a", {"合集一", 61}}, {"BV1b", {"行 二", std::nullopt}},  {"BV1c", {"收藏", 3.5}},
      {"BV1d", {"投稿", 3723}}, {"BV1e", {"坏长度", std::nullopt}}, {"BV1f", {"稍后", 9}}};
  EXPECT_EQ(videos, expected);
  EXPECT_TRUE(listed_videos("").empty());
  // A mark that ends the output, with no page after it, must give an empty map.
  EXPECT_TRUE(listed_videos("Dumping request to x").empty());
}

TEST(ListTitles, OnlyMissingTitlesAndLengthsAreFilledIn) {
  ListListing listing{"列表",
                      {{"https://www.bilibili.com/video/BV1a", "", std::nullopt},
                       {"https://www.bilibili.com/video/BV1c?p=2", "自己的标题", 10},
                       {"https://www.bilibili.com/video/BV1z", "", std::nullopt}}};
  // The second entry already has a title and a length, so the map's 3.5 must not replace its 10.
  // BV1z is not in the map and stays blank.
  name_entries(listing, {{"BV1a", {"合集一", 61}}, {"BV1c", {"收藏", 3.5}}});
  EXPECT_EQ(listing.entries[0], (ListEntry{"https://www.bilibili.com/video/BV1a", "合集一", 61}));
  EXPECT_EQ(listing.entries[1], (ListEntry{"https://www.bilibili.com/video/BV1c?p=2", "自己的标题", 10}));
  EXPECT_EQ(listing.entries[2], (ListEntry{"https://www.bilibili.com/video/BV1z", "", std::nullopt}));
}

// Packs three bytes into 24 bits and writes them as four digits of six bits each. A short last
// group is filled with zero bits and padded: the single byte "a" (97) gives digits 24 and 16, then
// two pads, so "YQ==". The cast to unsigned char matters because a negative char from UTF-8 text
// would set the high bits of the group.
std::string base64(std::string_view bytes) {
  constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t group = 0;
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    for (std::size_t i = 0; i < 3; ++i)
      group = group << 8 | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    // A group of count bytes needs count + 1 digits, hence i <= count.
    for (std::size_t i = 0; i < 4; ++i) out += i <= count ? digits[(group >> (18 - 6 * i)) & 63] : '=';
  }
  return out;
}

// One title of a page, written as the JSON it comes in, against what the chooser
// shows; the page's other title stays whatever the first holds.
TEST(ListTitles, EachTitleIsCleanedAndABadOneCostsOnlyItself) {
  // Exactly 200 characters pass uncut. One more and the title becomes 199 plus the ellipsis, so
  // the result is 200 again.
  const std::string x200(200, 'x');
  const struct {
    std::string json;
    std::string title;
  } cases[] = {
      {R"("a\ud800b")",
       "a\xef\xbf\xbd"
       "b"},  // a lone surrogate, as Python writes it
      {R"("\udead")", "\xef\xbf\xbd"},
      {R"("\ud83d\ude00 ok")", "\xf0\x9f\x98\x80 ok"},
      {R"("\u202eolleh")", "olleh"},
      {R"("x\ufffey\u2066z\u2069")", "xyz"},
      {R"(" \u200b\ufeff ")", ""},
      {R"("a\nb\tc")", "a b c"},
      {'"' + x200 + '"', x200},
      {'"' + x200 + "y\"", std::string(199, 'x') + "…"},
      {'"' + std::string(198, 'x') + " yy\"", std::string(198, 'x') + "…"},  // no blank before the mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The case brings its own quotes, so it is spliced in as a raw JSON value, escapes included.
    const std::string page = R"({"code": 0, "data": {"archives": [{"bvid": "BV1a", "title": )" + c.json +
                             R"(}, {"bvid": "BV1b", "title": "\u540e"}]}})";
    const auto videos = listed_videos(dumped({base64(page)}));
    // Stops the test here if an entry is lost, since at() below would throw.
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos.at("BV1a").title, c.title);
    EXPECT_EQ(videos.at("BV1b").title, "后");
  }
}

// Each list API counts its videos in its own field; the most any page says counts.
TEST(ListTitles, TheListsPagesSayHowLongItIs) {
  // The count is read from data.page.total, data.page.count, data.meta.total or
  // data.info.media_count. Negative, quoted and absurdly large numbers give nothing, as does a
  // total directly under data or at the top level. With pages saying 10 and 6000 the answer is
  // 6000.
  const struct {
    std::vector<std::string> pages;
    std::optional<std::size_t> total;
  } cases[] = {
      {{R"({"data": {"archives": [], "page": {"page_num": 1, "page_size": 30, "total": 6000}}})"}, 6000},
      {{R"({"data": {"list": {"vlist": []}, "page": {"pn": 1, "ps": 30, "count": 7000}}})"}, 7000},
      {{R"({"data": {"meta": {"name": "合集", "total": 5001}}})"}, 5001},
      {{R"({"data": {"info": {"title": "收藏", "media_count": 6000}, "medias": []}})"}, 6000},
      {{R"({"data": {"page": {"total": 10}}})", R"({"data": {"page": {"total": 6000}}})"}, 6000},
      {{R"({"data": {"page": {"total": -1}}})", R"({"data": {"page": {"total": "6000"}}})"}, std::nullopt},
      {{R"({"data": {"page": {"total": 1e30}}})", R"({"data": {"page": {"total": 100000000000}}})"}, std::nullopt},
      {{R"({"data": {"page": 6000, "total": 6000}})", R"({"total": 6000})", "not json"}, std::nullopt},
      {{R"({"data": {"page": {"total": 6000}, "archives": [{"bvid": "BV1a", "title": "\ud800"}]}})"}, 6000},
  };
  for (const auto& c : cases) {
    std::vector<std::string> encoded;
    for (const auto& page : c.pages) encoded.push_back(base64(page));
    // The readable first page labels a failure, as the encoded one would tell nothing.
    EXPECT_EQ(listed_total(dumped(encoded)), c.total) << c.pages.front();
  }
  EXPECT_EQ(listed_total(""), std::nullopt);
}

}  // namespace
}  // namespace velmo
