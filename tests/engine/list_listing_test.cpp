/*
 * Checks how the JSON lines printed for a list become a title and a list of entries. Each line is
 * read on its own, so a broken one costs only itself, and the order of the output is kept. An
 * entry is known by its own link when that is a page of the site holding one item; otherwise it
 * can be the list's link plus its place in the list. Links are checked before they are kept, as
 * they come from outside and are later handed to yt-dlp. The tests cover text cleaning, repeats,
 * the cap on entries and both ways of naming an entry.
 */
#include "engine/list_listing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

const std::string kOne = "https://www.bilibili.com/video/BV1oNe4y1P7a";
const std::string kTwo = "https://www.bilibili.com/video/BV1tHr4e3P7a";

// yt-dlp's line for an entry with just its link, as the site's list extractors give it.
std::string bare(const std::string& link) { return R"({"url": ")" + link + R"("})"; }

// kTwo comes first in the output and stays first. The list's title is taken from the first line,
// and the "x" of the second does not replace it. A missing title becomes an empty string and a
// missing duration no value. The tab and the line break in the second title become spaces.
TEST(ListListing, ReadsEntriesInOrderWithTheListTitle) {
  const std::string output = R"({"url": ")" + kTwo + R"(", "playlist_title": "\u5408\u96c6\u00b7\u6d4b\u8bd5"})" +
                             "\n" + R"({"url": ")" + kOne +
                             R"(", "title": "a|b\tc \"q\"\n标题 😀", "duration": 61.5, "playlist_title": "x"})" + "\n";
  EXPECT_EQ(list_listing(output),
            (ListListing{"合集·测试", {{kTwo, "", std::nullopt}, {kOne, "a|b c \"q\" 标题 😀", 61.5}}}));
}

TEST(ListListing, TitlesAreCleanedAndABadOneCostsOnlyItself) {
  const struct {
    std::string field;
    std::string title;
  } cases[] = {
      {R"("\u202eolleh")", "olleh"},
      {R"("a\ud800b")",
       "a\xef\xbf\xbd"
       "b"},
      {R"("x\ufffey\u200f")", "xy"},
      {'"' + std::string(300, 'x') + '"', std::string(199, 'x') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // The same text serves as entry title and list title, so both are checked for the same
    // cleaning. The second line shows that reading goes on after a bad title.
    const std::string output = R"({"url": ")" + kOne + R"(", "title": )" + c.field + R"(, "playlist_title": )" +
                               c.field + "}\n" + bare(kTwo) + "\n";
    const ListListing listing = list_listing(output);
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].title, c.title);
    EXPECT_EQ(listing.title, c.title);
  }
}

// Text is not converted, even when it looks like a number: "12" gives no duration. Neither do null
// and a negative number, but the entry itself is kept in every case.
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
  // Four links survive. A bare "av170003" becomes a full address, the mobile address keeps its
  // host and query, and the second kOne is dropped. Refused are plain http, other hosts, a host
  // that merely begins with the site's name, a list's page, text after the id, and anything like
  // "--exec" that could be taken for an option. The last line has no line break and must still be
  // read.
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
    // Pads the number to nine characters, the length of an id after "BV1": 4999 gives "xxxxx4999".
    // All ids differ, so no entry is lost as a repeat and only the cap can shorten the list.
    std::string id = std::to_string(n);
    output += bare("https://www.bilibili.com/video/BV1" + std::string(9 - id.size(), 'x') + id) + "\n";
  }
  const ListListing listing = list_listing(output);
  // Stops here on a wrong count, because back() needs at least one entry. Counting starts at 0, so
  // the last kept id, 4999, is the 5000th entry.
  ASSERT_EQ(listing.entries.size(), kMaxListEntries);
  EXPECT_EQ(listing.entries.back().link, "https://www.bilibili.com/video/BV1xxxxx4999");
}

TEST(ListListing, NothingFromNothing) {
  EXPECT_EQ(list_listing(""), ListListing{});
  // About a million opening braces: a parser that called itself for each level could run out of
  // stack. The input must simply give nothing.
  EXPECT_EQ(list_listing(std::string(1 << 20, '{')), ListListing{});
  // The length is given so that the zero bytes are part of the input; without it the string would
  // be empty.
  EXPECT_EQ(list_listing(std::string("\0\n\0", 3)), ListListing{});
}

// Every kind of list gives its entries as it does, read with the list's own link.
TEST(ListListing, EachKindsEntriesByTheirOwnLinkOrByTheirPlace) {
  const std::string interactive = "https://www.bilibili.com/video/BV1St3inGate";
  // The fourth value of an expected entry is its place in the list. Where it is left out, the
  // entry stands by its own link.
  const struct {
    const char* name;
    std::string list_link;
    std::string output;
    std::vector<ListEntry> entries;
  } cases[] = {
      {"bangumi season: the episodes' share links",
       "https://www.bilibili.com/bangumi/play/ss48001",
       R"({"url": "https://www.bilibili.com/bangumi/play/ep480011", "playlist_index": 1})"
       "\n"
       R"({"url": "https://www.bilibili.com/bangumi/play/ep480012?from=share", "playlist_index": 2})",
       {{"https://www.bilibili.com/bangumi/play/ep480011", "", std::nullopt},
        {"https://www.bilibili.com/bangumi/play/ep480012?from=share", "", std::nullopt}}},
      {"course season: no url, each episode its own page",
       "https://www.bilibili.com/cheese/play/ss59001",
       R"({"webpage_url": "https://www.bilibili.com/cheese/play/ep590011", "playlist_index": 1, "title": "1 - 课程先导片", "duration": 30})"
       "\n"
       R"({"webpage_url": "https://www.bilibili.com/cheese/play/ep590012", "playlist_index": 2, "title": "2"})",
       {{"https://www.bilibili.com/cheese/play/ep590011", "1 - 课程先导片", 30.0},
        {"https://www.bilibili.com/cheese/play/ep590012", "2", std::nullopt}}},
      {"audio album and an uploader's audio",
       "https://www.bilibili.com/audio/am10624",
       R"({"url": "https://www.bilibili.com/audio/au1003142", "playlist_index": 1})"
       "\n"
       R"({"url": "https://www.bilibili.com/audio/au1003143", "playlist_index": 2})",
       {{"https://www.bilibili.com/audio/au1003142", "", std::nullopt},
        {"https://www.bilibili.com/audio/au1003143", "", std::nullopt}}},
      {"interactive video: every branch carries the video's link",
       interactive,
       R"({"webpage_url": ")" + interactive + R"(", "playlist_index": 1, "title": "互动 - 开始"})" + "\n" +
           R"({"webpage_url": ")" + interactive + R"(", "playlist_index": 2, "title": "互动 - 左"})",
       {{interactive, "互动 - 开始", std::nullopt, 1}, {interactive, "互动 - 左", std::nullopt, 2}}},
      {"entries naming one page that is not the list's are by place too",
       "https://www.bilibili.com/list/ml7001",
       R"({"webpage_url": ")" + interactive + R"(", "playlist_index": 3})" + "\n" + R"({"webpage_url": ")" +
           interactive + R"(", "playlist_index": 4})",
       {{"https://www.bilibili.com/list/ml7001", "", std::nullopt, 3},
        {"https://www.bilibili.com/list/ml7001", "", std::nullopt, 4}}},
      {"an entry naming only the list's page is by place; its place only once",
       "https://www.bilibili.com/cheese/play/ss59001",
       R"({"webpage_url": "https://www.bilibili.com/cheese/play/ss59001", "playlist_index": 2})"
       "\n"
       R"({"webpage_url": "https://www.bilibili.com/cheese/play/ss59001", "playlist_index": 2})"
       "\n"
       R"({"webpage_url": "https://www.bilibili.com/cheese/play/ss59001", "playlist_index": 0})"
       "\n"
       R"({"webpage_url": "https://www.bilibili.com/cheese/play/ss59001", "playlist_index": "3"})",
       {{"https://www.bilibili.com/cheese/play/ss59001", "", std::nullopt, 2}}},
      {"a play page's videos, a repeat and foreign or unknown pages left out",
       "https://www.bilibili.com/list/ml7001?bvid=BV1oNe4y1P7a",
       R"({"url": "https://www.bilibili.com/video/BV1oNe4y1P7a"})"
       "\n"
       R"({"url": "https://www.bilibili.com/video/BV1oNe4y1P7a"})"
       "\n"
       R"({"url": "https://www.bilibili.com/bangumi/play/ss48001"})"
       "\n"
       R"({"url": "https://www.bilibili.com/audio/am10624"})"
       "\n"
       R"({"url": "https://live.bilibili.com/5"})"
       "\n"
       R"({"url": "https://evil.example/bangumi/play/ep1"})"
       "\n"
       R"({"url": "https://www.bilibili.com/bangumi/play/ep12x"})"
       "\n"
       R"({"url": "https://www.bilibili.com/cheese/play/ep"})"
       "\n"
       R"({"url": "http://www.bilibili.com/audio/au1"})"
       "\n"
       R"({"url": "https://evil.example/x", "webpage_url": "https://www.bilibili.com/audio/au9", "playlist_index": 9})"
       "\n"
       R"({"webpage_url": "https://evil.example/cheese/play/ep1"})"
       "\n"
       R"({"url": "https://m.bilibili.com/bangumi/play/ep7#c"})",
       {{kOne, "", std::nullopt}, {"https://m.bilibili.com/bangumi/play/ep7#c", "", std::nullopt}}},
  };
  // In the interactive video both branches name the same page, so the list's link with places 1
  // and 2 tells them apart. A place counts once and must be a number above zero: 0 and "3" in
  // quotes are left out. When "url" is present but foreign, the entry is dropped even if its
  // "webpage_url" would be accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list_listing(c.output, c.list_link).entries, c.entries);
  }
}

// Two entries naming the same page can only be told apart by place, and a place means nothing
// without the list's link. Both are then left out, the first one too. When a link is given it is
// used as it stands, here "L".
TEST(ListListing, WithoutTheListsLinkNoEntryIsByPlace) {
  const std::string output = R"({"webpage_url": "https://www.bilibili.com/video/BV1oNe4y1P7a", "playlist_index": 1})"
                             "\n"
                             R"({"webpage_url": "https://www.bilibili.com/video/BV1oNe4y1P7a", "playlist_index": 2})";
  EXPECT_EQ(list_listing(output), ListListing{});
  EXPECT_EQ(list_listing(output, "L").entries,
            (std::vector<ListEntry>{{"L", "", std::nullopt, 1}, {"L", "", std::nullopt, 2}}));
}

// Accepts https pages of a single item on the bare, www and mobile hosts: a video, an episode (ep)
// or an audio (au). The id needs digits, followed by nothing, a slash or a query. Seasons (ss),
// media pages (md) and albums (am) are refused because they hold several items or only describe
// them.
TEST(ListListing, EntryPagesOfTheSite) {
  const struct {
    const char* link;
    bool entry;
  } cases[] = {{"https://www.bilibili.com/video/BV1oNe4y1P7a", true},
               {"https://bilibili.com/bangumi/play/ep1/", true},
               {"https://m.bilibili.com/cheese/play/ep590011?x=1", true},
               {"https://www.bilibili.com/audio/au1003142", true},
               {"https://www.bilibili.com/bangumi/play/ss1", false},
               {"https://www.bilibili.com/bangumi/media/md1", false},
               {"https://www.bilibili.com/cheese/play/ss1", false},
               {"https://www.bilibili.com/audio/am1", false},
               {"https://www.bilibili.com/audio/au", false},
               {"https://www.bilibili.com/audio/au1 2", false},
               {"https://www.bilibili.com.evil.example/audio/au1", false},
               {"https://space.bilibili.com/1/audio", false},
               {"http://www.bilibili.com/audio/au1", false}};
  for (const auto& c : cases) EXPECT_EQ(is_entry_page_link(c.link), c.entry) << c.link;
}

}  // namespace
}  // namespace velmo
