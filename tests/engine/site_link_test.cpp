/*
 * Checks how classify_link turns pasted text into a kind and one canonical address, and which text
 * it rejects outright. One table feeds two tests: the first compares each input with its expected
 * result, the second puts the expected address through again to show that it is stable. The
 * remaining tests cover rejected input, host matching and the names and grouping of the kinds.
 * Throughout, an empty optional means the text is not accepted as a site link, while
 * not_downloadable means a site page without a usable video.
 */
#include "engine/site_link.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace velmo {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in velmo, outside the
// unnamed namespace, for failures to print readable fields.
void PrintTo(const SiteLink& site, std::ostream* out) {
  *out << link_kind_key(site.kind) << ' ' << site.link << " chosen " << site.chosen_video << " refusal "
       << site.refusal;
}

namespace {

// Compared as whole text in the table, so a change of wording in the program has to be made here
// too.
constexpr const char* kNoVideo = "这个页面里没有可下载的视频";

struct LinkCase {
  const char* input;
  // The initialisers run kind, link, chosen video, refusal. Rows that stop after the link leave
  // the last two at their defaults, and {} skips the chosen video where only a refusal follows.
  SiteLink site;
};

// Tracking parameters, empty query pieces and fragments go, and Chinese text in a query is
// percent-encoded. In the embed player rows aid wins over bvid, page=1 and page=x add nothing, and
// page=12 becomes p=12. For medialist pages, business=space_series with business_id=547718 becomes
// sid=547718 and desc is dropped, while business=space keeps its tid and desc. The short
// bvid=BV1DU4y1 stays in the address but yields no chosen video.
const LinkCase kCanonical[] = {
    // What a watch link keeps of its query, and how.
    {"https://www.bilibili.com/video/BV1xx411c7mD?t=30&keyword=中文#reply123",
     {LinkKind::video, "https://www.bilibili.com/video/BV1xx411c7mD?t=30&keyword=%E4%B8%AD%E6%96%87"}},
    {"https://www.bilibili.com/video/BV1xx411c7mD/?&p=2&&spm=1&",
     {LinkKind::video, "https://www.bilibili.com/video/BV1xx411c7mD?p=2"}},
    {"https://www.bilibili.com/bangumi/play/ep21495?theme=movie&from=search&seid=123",
     {LinkKind::bangumi_episode, "https://www.bilibili.com/bangumi/play/ep21495?theme=movie"}},
    {"  \"BV1xx411c7mD\"\n", {LinkKind::video, "https://www.bilibili.com/video/BV1xx411c7mD"}},
    {"av0", {LinkKind::video, "https://www.bilibili.com/video/av0"}},
    // The embed player: its page, when not the first, is the part.
    {"https://player.bilibili.com/player.html?aid=92494333&bvid=BV1oNe4y1P7a&page=1",
     {LinkKind::video, "https://www.bilibili.com/video/av92494333"}},
    {"https://player.bilibili.com/player.html?bvid=BV1oNe4y1P7a&page=x",
     {LinkKind::video, "https://www.bilibili.com/video/BV1oNe4y1P7a"}},
    {"https://player.bilibili.com/player.html?bvid=BV1oNe4y1P7a&page=12",
     {LinkKind::video, "https://www.bilibili.com/video/BV1oNe4y1P7a?p=12"}},
    {"https://player.bilibili.com/player.html?cid=157926707",
     {LinkKind::not_downloadable, "https://player.bilibili.com/player.html?cid=157926707", {}, kNoVideo}},
    {"https://www.bilibili.com/festival/bh3-7th?bvid=BVbad",
     {LinkKind::not_downloadable, "https://www.bilibili.com/festival/bh3-7th?bvid=BVbad", {}, kNoVideo}},
    // Play pages: the list in the form yt-dlp reads, the video it opens at named apart too.
    {"https://www.bilibili.com/list/1958703906", {LinkKind::play_page, "https://www.bilibili.com/list/1958703906"}},
    {"https://www.bilibili.com/medialist/play/1958703906?business=space_series&business_id=547718&desc=1",
     {LinkKind::play_page, "https://www.bilibili.com/list/1958703906?sid=547718"}},
    {"https://www.bilibili.com/medialist/play/1958703906?business=space_series&business_id=547718&bvid=BV1DU4y1r7tz",
     {LinkKind::play_page, "https://www.bilibili.com/list/1958703906?sid=547718&bvid=BV1DU4y1r7tz",
      "https://www.bilibili.com/video/BV1DU4y1r7tz"}},
    {"https://www.bilibili.com/medialist/play/1958703906?business=space&tid=0&desc=1",
     {LinkKind::play_page, "https://www.bilibili.com/list/1958703906?business=space&tid=0&desc=1"}},
    {"https://m.bilibili.com/list/watchlater?bvid=BV1DU4y1r7tz&oid=687146339",
     {LinkKind::play_page, "https://www.bilibili.com/list/watchlater?bvid=BV1DU4y1r7tz&oid=687146339",
      "https://www.bilibili.com/video/BV1DU4y1r7tz"}},
    {"https://www.bilibili.com/medialist/play/ml1103407912?bvid=BV1DU4y1",
     {LinkKind::play_page, "https://www.bilibili.com/list/ml1103407912?bvid=BV1DU4y1"}},
    // Posts, live rooms, short links.
    {"m.bilibili.com/opus/998134289197432852",
     {LinkKind::dynamic_post, "https://www.bilibili.com/opus/998134289197432852"}},
    {"https://live.bilibili.com/h5/196?broadcast_type=0",
     {LinkKind::live_room, "https://live.bilibili.com/196", {}, "暂不支持直播间，请粘贴视频或列表的链接"}},
    {"https://live.bilibili.com/", {LinkKind::not_downloadable, "https://live.bilibili.com", {}, kNoVideo}},
    {"https://WWW.b23.tv/AbC?share_source=copy&a=1", {LinkKind::short_link, "https://www.b23.tv/AbC?a=1"}},
    {"https://b23.tv/AbC/more", {LinkKind::not_downloadable, "https://b23.tv/AbC/more", {}, kNoVideo}},
    {"https://space.bilibili.com/12/lists/34?type=music",
     {LinkKind::not_downloadable, "https://space.bilibili.com/12/lists/34?type=music", {}, kNoVideo}},
};

TEST(SiteLink, CanonicalForms) {
  for (const LinkCase& c : kCanonical) {
    SCOPED_TRACE(c.input);
    // Compares the optional directly with the expected value, so a rejected input fails this row
    // without being dereferenced.
    EXPECT_EQ(classify_link(c.input), c.site);
  }
}

// A canonical link is handed on and may come back (history, a second paste): it must
// name the same thing again.
TEST(SiteLink, CanonicalLinksClassifyAsThemselves) {
  // Uses the expected addresses as input, so each new row in the table is also checked for
  // stability, including the pages that cannot be downloaded.
  for (const LinkCase& c : kCanonical) {
    SCOPED_TRACE(c.input);
    const std::optional<SiteLink> again = classify_link(c.site.link);
    // Guards the dereferences below; a failure ends the whole test, so later rows are not tried.
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->kind, c.site.kind);
    EXPECT_EQ(again->link, c.site.link);
  }
}

// Covers users and ports before the path, control characters, stray spaces, lookalike hosts, other
// schemes and malformed bare ids. Non-ASCII text is refused in the host and path, whereas the
// table above accepts 中文 in a query. Even there, the no-break space, the ideographic space, the
// zero-width space and an invalid UTF-8 byte are refused.
TEST(SiteLink, RefusesHostileAndForeignInput) {
  // An id of 100,000 digits fits no integer type, so it must be turned down without overflowing or
  // throwing.
  const std::string huge_id = "https://www.bilibili.com/video/av" + std::string(100000, '1');
  const char* const refused[] = {
      "https://user@www.bilibili.com/video/BV1xx411c7mD",
      "https://www.bilibili.com@evil.example/video/BV1xx411c7mD",
      "https://www.bilibili.com:443/video/BV1xx411c7mD",
      "www.bilibili.com:8080/video/BV1xx411c7mD",
      "https://www.bilibili.com/video/BV1xx411c7mD\x01",
      "https://www.bilibili.com/video/BV1xx411c7mD\x7f",
      "https://www.bilibili.com/video/BV1xx411c7mD x",
      "https://www.bilibili.com/vi\tdeo/BV1xx411c7mD",
      "https://www.bilibili.com/video/BV1xx411c7mD?t=1\u00a0&p=2",
      "https://www.bilibili.com/video/BV1xx411c7mD?t=1\u3000&p=2",
      "https://www.bilibili.com/video/BV1xx411c7mD?t=\u200b1",
      "https://www.bilibili.com/video/BV1xx411c7mD?t=1\xff",
      "https://www.bilíbili.com/video/BV1xx411c7mD",
      "https://ｗｗｗ.bilibili.com/video/BV1xx411c7mD",
      "https://www.bilibili.com/视频/BV1xx411c7mD",
      "https://www.bilibili.com.evil.example/video/BV1xx411c7mD",
      "https://evilbilibili.com/video/BV1xx411c7mD",
      "https://evil.example/www.bilibili.com/video/BV1xx411c7mD",
      "https://www.bilibili.com//video/BV1xx411c7mD",
      "ftp://www.bilibili.com/video/BV1xx411c7mD",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "https://",
      "",
      "BV1xx411c7mD1",
      "BV1xx411c7m",
      "BV1xx411c7mD?p=2",
      "Ep21495",
      "ep012",
      "ep",
      "av12345678901234567890",
      "av１２",
  };
  for (const char* input : refused) {
    SCOPED_TRACE(input);
    EXPECT_EQ(classify_link(input), std::nullopt);
  }
  // The link is 43 bytes and the NUL makes 44. The explicit length keeps that NUL in the string;
  // without it the constructor would stop there and leave a valid link.
  EXPECT_EQ(classify_link(std::string("https://www.bilibili.com/video/BV1xx411c7mD\0", 44)), std::nullopt);
  // Unlike the overlong bare id in the list above, this is still an address on the site, so it
  // gets a kind and not an empty result.
  EXPECT_EQ(classify_link(huge_id)->kind, LinkKind::not_downloadable);
}

TEST(SiteLink, SiteHosts) {
  // Hosts match in any letter case and with a subdomain such as space in front.
  for (const char* host : {"bilibili.com", "WWW.BILIBILI.COM", "space.bilibili.com", "b23.tv", "www.bili2233.cn",
                           "www.bilibili.tv", "biliintl.com"}) {
    SCOPED_TRACE(host);
    EXPECT_TRUE(is_site_host(host));
  }
  // A match needs a dot before the site's domain and nothing after it: evilbilibili.com lacks the
  // dot, and b23.tv.example continues past the end.
  for (const char* host : {"", "evilbilibili.com", "bilibili.com.evil.example", "b23.tv.example", "example.com"}) {
    SCOPED_TRACE(host);
    EXPECT_FALSE(is_site_host(host));
  }
}

// A new kind has to be added by hand to one of the two arrays, according to whether it holds
// several items, or nothing here checks it.
TEST(SiteLink, KindsThatHoldSeveralItemsAndTheirNames) {
  const LinkKind several[] = {LinkKind::bangumi_season, LinkKind::course_season, LinkKind::audio_album,
                              LinkKind::uploader_audio, LinkKind::uploads,       LinkKind::collection,
                              LinkKind::series,         LinkKind::favorites,     LinkKind::watch_later,
                              LinkKind::play_page};
  const LinkKind one[] = {LinkKind::video,      LinkKind::bangumi_episode, LinkKind::course_episode,
                          LinkKind::audio,      LinkKind::dynamic_post,    LinkKind::live_room,
                          LinkKind::short_link, LinkKind::not_downloadable};
  // Sets drop duplicates, so two kinds sharing a name or a key leave a set smaller than the number
  // of kinds.
  std::set<std::string_view> names;
  std::set<std::string_view> keys;
  for (LinkKind kind : several) {
    EXPECT_TRUE(holds_several(kind)) << link_kind_key(kind);
    names.insert(link_kind_name(kind));
    keys.insert(link_kind_key(kind));
  }
  for (LinkKind kind : one) {
    EXPECT_FALSE(holds_several(kind)) << link_kind_key(kind);
    names.insert(link_kind_name(kind));
    keys.insert(link_kind_key(kind));
  }
  // Ten kinds that hold several and eight that hold one make 18, so 18 distinct names are
  // required, and 18 distinct keys below.
  EXPECT_EQ(names.size(), std::size(several) + std::size(one));
  EXPECT_EQ(keys.size(), std::size(several) + std::size(one));
  // The size checks only prove that the texts differ; these two lines pin one key and one display
  // name exactly.
  EXPECT_EQ(link_kind_key(LinkKind::bangumi_season), "bangumi_season");
  EXPECT_EQ(link_kind_name(LinkKind::play_page), "播放列表");
}

}  // namespace
}  // namespace velmo
