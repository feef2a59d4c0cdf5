/*
 * Covers how the parts of a video are worked out from yt-dlp's output before every part has been
 * probed. EntryLines tells when enough probe lines have arrived, first_entries turns them into
 * entries, and listed_parts combines those with the page list that the flat listing dumps as
 * base64. The probed entries serve as a check: their titles must agree with the list, or no parts
 * are given. A small encoder here makes the dumps to be decoded.
 */
#include "engine/parts_listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/base64.hpp"

namespace velmo {
namespace {

TEST(Base64, DecodesWholeTextAndRefusesAnythingElse) {
  struct Case {
    std::string text;
    // Empty for refused text, which is not the same as the empty string that empty text decodes
    // to.
    std::optional<std::string> bytes;
  };
  // Padding must fill up the last group of four, so YWJjZA with its six characters is refused. It
  // may stand only at the end and be two signs at most. White space and the - and _ of the URL
  // alphabet are refused as well.
  const Case cases[] = {
      {"", std::string()},
      {"YQ==", std::string("a")},
      {"YWI=", std::string("ab")},
      {"YWJj", std::string("abc")},
      {"5Lit5paH", std::string("中文")},
      {"+/8=", std::string("\xfb\xff")},
      {"AAEC", std::string("\x00\x01\x02", 3)},
      {"YQ=", std::nullopt},
      {"YWJjZA", std::nullopt},
      {"Y===", std::nullopt},
      {"====", std::nullopt},
      {"YQ==YWI=", std::nullopt},
      {"YW J", std::nullopt},
      {"YQ-_", std::nullopt},
      {"YWJj\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
}

TEST(EntryLines, HoldsOnceTheCountOfNonBlankLinesHaveEnded) {
  struct Case {
    std::size_t count;
    std::vector<std::string> pieces;
    // One answer for each piece, given right after that piece was fed in.
    std::vector<bool> answers;
  };
  // In the fourth row a|1|x counts only once the next piece brings its line feed, the blank lines
  // add nothing, and b ends the second line. The answer then stays true.
  const Case cases[] = {
      {2, {"a|1|x\nb|2|y\n"}, {true}},
      {2, {"a|1|x\n", "b|2|y"}, {false, false}},
      {2, {"a|1|x\n", "b|2", "|y\n"}, {false, false, true}},
      {2, {"a|1|x", "\n", "\n\n", "b\n", "c\n"}, {false, false, false, true, true}},
      {2, {"\n\n\n"}, {false}},
      {2, {""}, {false}},
      {4, {"a\nb\nc\n", "d"}, {false, false}},
      {4, {"a\nb\nc\n", "d\ne\n"}, {false, true}},
  };
  for (const auto& c : cases) {
    // It carries its count from call to call, so each case needs a new one.
    EntryLines enough(c.count);
    std::vector<bool> answers;
    for (const auto& piece : c.pieces) answers.push_back(enough(piece));
    EXPECT_EQ(answers, c.answers) << c.pieces.front();
  }
}

TEST(FirstEntries, OnlyWholeLinesCount) {
  struct Case {
    std::string output;
    std::size_t count;
    // All the entries asked for, or nothing when the output holds fewer whole ones.
    std::optional<std::vector<ProbeEntry>> entries;
  };
  const ProbeEntry a{"v p01 一", "3.001", "640x360"};
  const ProbeEntry b{"v p02 二", "4", "320x240"};
  const ProbeEntry c{"v p03 三", "5", "1x1"};
  const std::vector<ProbeEntry> two{a, b};
  // A line without its line feed does not count even if it looks whole, since 1x may be the start
  // of 1x1. The fifth row therefore has two entries where three are asked for and gives nothing. A
  // count of one gives nothing even when a whole line is there.
  const Case cases[] = {
      {"v p01 一|3.001|640x360\nv p02 二|4|320x240\n", 2, two},
      {"v p01 一|3.001|640x360\nv p02 二|4|320x240\nv p03 三|5|32", 2, two},
      {"v p01 一|3.001|640x360\n\nv p02 二|4|320x240\nv p03 三|5|1x1\n", 2, two},
      {"v p01 一|3.001|640x360\n\nv p02 二|4|320x240\nv p03 三|5|1x1\n", 3, std::vector{a, b, c}},
      {"v p01 一|3.001|640x360\nv p02 二|4|320x240\nv p03 三|5|1x", 3, std::nullopt},
      {"v p01 一|3.001|640x360\nv p02 二|4|320x", 2, std::nullopt},
      {"v p01 一|3.001|640x360\n", 2, std::nullopt},
      {"v p01 一|3.001|640x360\n", 1, std::nullopt},
      {"", 2, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(first_entries(c.output, c.count), c.entries) << c.output << c.count;
}

// Encodes three bytes at a time as four characters of 6 bits. For ab the group is 0x616200, whose
// first three indexes 24, 22 and 8 give YWI, and the fourth place becomes an = sign.
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    unsigned long group = 0;
    // Between 1 and 3 bytes are left here. Missing ones enter the group as zeros, and the cast
    // below keeps bytes from 0x80 up from being sign-extended over the rest of it.
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    for (std::size_t i = 0; i < 3; ++i)
      group = group << 8 | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    // A group of count bytes needs count + 1 characters, so one byte gives two characters and two
    // = signs.
    for (std::size_t i = 0; i < 4; ++i) text += i <= count ? kAlphabet[group >> (18 - 6 * i) & 0x3F] : '=';
  }
  return text;
}

TEST(Base64, DecodesWhatItsTestEncoderMade) {
  for (const std::string bytes : {"", "x", "xy", "xyz", "三集测试视频 p01", "\xff\x00\x80"}) {
    EXPECT_EQ(decode_base64(base64(bytes)), bytes);
  }
}

constexpr std::string_view kLink = "https://www.bilibili.com/video/BV1tHr4e3P7a";
// This address marks the dump to read: the line after the message that names it holds the page
// list.
const std::string kListUrl = "https://api.bilibili.com/x/player/pagelist?bvid=BV1tHr4e3P7a&jsonp=jsonp";

// What the flat listing prints: yt-dlp's own lines, the dumped watch page, the dumped list.
std::string listing(const std::string& list_json, const std::string& list_url = kListUrl) {
  // The watch page is dumped before the list, so the reader has to choose by address and cannot
  // take the first dump.
  return "[BiliBili] Extracting URL: " + std::string(kLink) +
         "\n"
         "[BiliBili] 1tHr4e3P7a: Downloading webpage\n"
         "[BiliBili] Dumping request to " +
         std::string(kLink) + "\n" + base64("<html><script>window.__INITIAL_STATE__={}</script></html>") +
         "\n"
         "[BiliBili] BV1tHr4e3P7a: Extracting videos in anthology\n"
         "[BiliBili] Dumping request to " +
         list_url + "\n" + base64(list_json) +
         "\n"
         "[download] Downloading playlist: 三集测试视频\n"
         "[download] Finished downloading playlist: 三集测试视频\n";
}

// The third part has a line break in its title, written as a JSON escape, and no duration.
const std::string kThreeParts = R"({"code":0,"message":"0","data":[)"
                                R"({"cid":1,"page":1,"part":"第一集 开场","duration":3},)"
                                R"({"cid":2,"page":2,"part":"第二集 中段","duration":4.5},)"
                                R"({"cid":3,"page":3,"part":"第三集)"
                                "\\n"
                                R"(结尾"}]})";
// A probed title is the video's title, p with the number, then the part's title. The probed
// durations differ slightly from those in the list.
const ProbeEntry kFirst{"三集测试视频 p01 第一集 开场", "3.001", "640x360"};
const ProbeEntry kSecond{"三集测试视频 p02 第二集 中段", "4.501", "640x360"};
// Agrees with the third part of listing_ok below, not with that of kThreeParts, whose title goes
// on.
const ProbeEntry kThird{"三集测试视频 p03 第三集", "3.001", "640x360"};

TEST(ListedParts, EveryPartWithTheSiteExtractorsTitleItsDurationAndItsLink) {
  // Two probed entries are enough to bear out the list, which then supplies all three parts.
  auto parts = listed_parts(listing(kThreeParts), {kFirst, kSecond}, kLink);
  ASSERT_TRUE(parts);
  // Durations come from the list, so 3 and not the probe's 3.001, and NA where the list has none.
  // The line break in the third title becomes a space.
  const std::vector<VideoPart> expected{
      {1, "三集测试视频 p01 第一集 开场", "3", std::string(kLink) + "?p=1"},
      {2, "三集测试视频 p02 第二集 中段", "4.5", std::string(kLink) + "?p=2"},
      {3, "三集测试视频 p03 第三集 结尾", "NA", std::string(kLink) + "?p=3"},
  };
  EXPECT_EQ(*parts, expected);
}

TEST(ListedParts, NumbersPastNinetyNineAndPartsWithoutATitle) {
  std::string list = R"({"data":[)";
  // Part 2 has a null title and part 3 has none at all; in both cases the full title must end with
  // the blank after the number.
  for (int n = 1; n <= 120; ++n) {
    if (n > 1) list += ",";
    list += R"({"page":)" + std::to_string(n) +
            (n == 2   ? R"(,"part":null)"
             : n == 3 ? ""
                      : R"(,"part":"P)" + std::to_string(n) + "\"") +
            R"(,"duration":60})";
  }
  list += "]}";
  // This link already has a query, so the part number is joined with & instead of ?.
  auto parts = listed_parts(listing(list), {{"v p01 P1", "60.1", "?"}, {"v p02 ", "60.1", "?"}, {"v p03 ", "60", "?"}},
                            "https://h/v?t=1");
  ASSERT_TRUE(parts);
  // Must hold before the indexing below, which goes up to element 119.
  ASSERT_EQ(parts->size(), 120u);
  EXPECT_EQ((*parts)[2], (VideoPart{3, "v p03 ", "60", "https://h/v?t=1&p=3"}));
  // Numbers are padded to two digits and simply grow beyond that: p09 here, p100 below.
  EXPECT_EQ((*parts)[8], (VideoPart{9, "v p09 P9", "60", "https://h/v?t=1&p=9"}));
  EXPECT_EQ((*parts)[99], (VideoPart{100, "v p100 P100", "60", "https://h/v?t=1&p=100"}));
  EXPECT_EQ((*parts)[119].title, "v p120 P120");
}

// Anything the listing does not bear out leaves the parts to the whole probe.
TEST(ListedParts, NothingWhenTheListingDoesNotBearOutTheProbe) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<ProbeEntry> probed;
  };
  // Each list is a good one with one fault.
  const std::string good = R"({"page":1,"part":"第一集 开场"},{"page":2,"part":"第二集 中段"})";
  // Takes the third entry as raw JSON, so that a case can break the syntax as well as a value.
  auto list_with = [&](const std::string& third) { return listing(R"({"data":[)" + good + "," + third + "]}"); };
  const std::string listing_ok = list_with(R"({"page":3,"part":"第三集"})");
  ASSERT_TRUE(listed_parts(listing_ok, {kFirst, kSecond, kThird}, kLink)) << "the faults below must be the only ones";
  // The faults lie in the probed entries, in the dump or in the list. Entries after the second are
  // compared as well, and there may not be more of them than parts. A title of the wrong type is
  // refused, although null or a missing title is accepted above.
  const Case cases[] = {
      {"first title differs", listing_ok, {{"三集测试视频 p01 第一集", "3", "?"}, kSecond}},
      {"second title differs", listing_ok, {kFirst, {"三集测试视频 p02 第二集", "3", "?"}}},
      {"video titles differ", listing_ok, {kFirst, {"二集测试视频 p02 第二集 中段", "3", "?"}}},
      {"no list dumped", "[download] Downloading playlist: 三集测试视频\n", {kFirst, kSecond}},
      {"only another page dumped",
       listing(R"({"data":[)" + good + "]}", "https://api.bilibili.com/x/player/v2?aid=1&cid=2"),
       {kFirst, kSecond}},
      {"mark without a page", "[BiliBili] Dumping request to " + kListUrl, {kFirst, kSecond}},
      {"not base64", "[BiliBili] Dumping request to " + kListUrl + "\n{\"data\":[" + good + "]}\n", {kFirst, kSecond}},
      {"not JSON", list_with("{"), {kFirst, kSecond}},
      {"not an object", listing("[" + good + "]"), {kFirst, kSecond}},
      {"third title differs", listing_ok, {kFirst, kSecond, {"三集测试视频 p03 第四集", "3", "?"}}},
      {"more entries than parts", listing_ok, {kFirst, kSecond, kThird, {"三集测试视频 p04 ", "3", "?"}}},
      {"no entries", listing_ok, {}},
      {"no data", listing(R"({"code":-404,"data":null})"), {kFirst, kSecond}},
      {"one part", listing(R"({"data":[{"page":1,"part":"第一集 开场"}]})"), {kFirst, kSecond}},
      {"parts out of order", list_with(R"({"page":4,"part":"第三集"})"), {kFirst, kSecond}},
      {"page not a number", list_with(R"({"page":"3","part":"第三集"})"), {kFirst, kSecond}},
      {"page missing", list_with(R"({"part":"第三集"})"), {kFirst, kSecond}},
      {"entry not an object", list_with("3"), {kFirst, kSecond}},
      {"title not text", list_with(R"({"page":3,"part":["第三集"]})"), {kFirst, kSecond}},
      {"ill-formed UTF-8", list_with("{\"page\":3,\"part\":\"\xff\"}"), {kFirst, kSecond}},
  };
  for (const auto& c : cases) EXPECT_FALSE(listed_parts(c.output, c.probed, kLink)) << c.name;
}

}  // namespace
}  // namespace velmo
