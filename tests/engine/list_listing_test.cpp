#include "engine/list_listing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

const std::string kOne = "https://www.bilibili.com/video/BV1oNe4y1P7a";
const std::string kTwo = "https://www.bilibili.com/video/BV1tHr4e3P7a";

// yt-dlp's line for an entry with just its link, as the site's list extractors give it.
std::string bare(const std::string& link) { return R"({"url": ")" + link + R"("})"; }

TEST(ListListing, ReadsEntriesInOrderWithTheListTitle) {
  const std::string output = R"({"url": ")" + kTwo + R"(", "playlist_title": "\u5408\u96c6\u00b7\u6d4b\u8bd5"})" +
                             "\n" + R"({"url": ")" + kOne +
                             R"(", "title": "a|b\tc \"q\"\n标题 😀", "duration": 61.5, "playlist_title": "x"})" + "\n";
  EXPECT_EQ(list_listing(output),
            (ListListing{"合集·测试", {{kTwo, "", std::nullopt}, {kOne, "a|b c \"q\" 标题 😀", 61.5}}}));
}

TEST(ListListing, DurationOnlyWhenANumberOfSeconds) {
  const struct {
    const char* field;
    std::optional<double> seconds;
  } cases[] = {
      {R"("duration": 3)", 3.0},           {R"("duration": "NA")", std::nullopt}, {R"("duration": null)", std::nullopt},
      {R"("duration": -1)", std::nullopt}, {R"("duration": "12")", std::nullopt}, {R"("x": 1)", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const ListListing listing = list_listing(R"({"url": ")" + kOne + R"(", )" + c.field + "}");
    ASSERT_EQ(listing.entries.size(), 1U);
    EXPECT_EQ(listing.entries[0].duration, c.seconds);
  }
}

TEST(ListListing, LeavesOutBrokenLinesForeignLinksAndRepeats) {
  const std::string output =
      "\r\n" + bare(kOne) + "\r\n" +
      "WARNING: something\n"
      "{\"url\": \"https://www.bilibili.com/video/BV1tHr4e3P\n"  // cut in two
      "[1, 2]\n"
      "{\"url\": 12}\n"
      "{\"title\": \"no link\"}\n" +
      bare("https://evil.example/video/BV1oNe4y1P7a") + "\n" + bare("http://www.bilibili.com/video/BV1oNe4y1P7a") +
      "\n" + bare("https://space.bilibili.com/1/lists/2?type=season") + "\n" +
      bare("https://www.bilibili.com/video/BV1oNe4y1P7a x") + "\n" + bare("https://www.bilibili.com/video/--exec") +
      "\n" + bare("https://www.bilibili.com.evil.example/video/BV1oNe4y1P7a") + "\n" + bare("--exec") + "\n" +
      bare(kOne) + "\n" + "{\"url\": \"\xff\xfe\"}\n" + bare("av170003") + "\n" +
      bare("https://m.bilibili.com/video/av1?p=2") + "\n" + bare(kTwo);
  const ListListing listing = list_listing(output);
  std::vector<std::string> links;
  for (const ListEntry& entry : listing.entries) links.push_back(entry.link);
  EXPECT_EQ(links, (std::vector<std::string>{kOne, "https://www.bilibili.com/video/av170003",
                                             "https://m.bilibili.com/video/av1?p=2", kTwo}));
}

TEST(ListListing, StopsAtTheCap) {
  std::string output;
  for (std::size_t n = 0; n < kMaxListEntries + 10; ++n) {
    std::string id = std::to_string(n);
    output += bare("https://www.bilibili.com/video/BV1" + std::string(9 - id.size(), 'x') + id) + "\n";
  }
  const ListListing listing = list_listing(output);
  ASSERT_EQ(listing.entries.size(), kMaxListEntries);
  EXPECT_EQ(listing.entries.back().link, "https://www.bilibili.com/video/BV1xxxxx4999");
}

TEST(ListListing, NothingFromNothing) {
  EXPECT_EQ(list_listing(""), ListListing{});
  EXPECT_EQ(list_listing(std::string(1 << 20, '{')), ListListing{});
  EXPECT_EQ(list_listing(std::string("\0\n\0", 3)), ListListing{});
}

}  // namespace
}  // namespace velmo
