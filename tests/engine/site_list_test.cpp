/*
 * Checks that recognise_list accepts the many addresses of a list page and reduces them to one
 * address per list, and that it returns an empty optional for everything else. It is stricter than
 * classify_link: bare ids and addresses without a scheme are not lists here. The accepted forms
 * sit in a table compared row by row; a play page that also names a video has its own test,
 * because the table has no column for that. The last test pins the Chinese name of each kind.
 */
#include "engine/site_list.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velmo {

// Has to be in velmo itself for GoogleTest to find it through the argument's type; it prints the
// kind by its display name.
void PrintTo(const ListLink& list, std::ostream* out) {
  *out << list_kind_name(list.kind) << ' ' << list.link << " chosen " << list.chosen_video;
}

namespace {

struct ListCase {
  const char* input;
  ListKind kind;
  // The expected canonical address, which often differs in path from the input and not only in its
  // query.
  const char* link;
};

// Several page layouts lead to one address. A /lists/ address counts as a collection unless
// type=series is given, and becomes collectiondetail?sid=; the old seriesdetail?sid=547718 goes
// the other way, to lists/547718?type=series. A favlist address keeps only its fid, so
// fid=1103407912 becomes ml1103407912 and the owner's id is gone. A bare space address means the
// uploads and gains /video. The fragment #top is dropped, but #/list belongs to the canonical
// watch-later address and is added when absent.
const ListCase kLists[] = {
    {"https://space.bilibili.com/2142762/channel/collectiondetail?sid=57445", ListKind::collection,
     "https://space.bilibili.com/2142762/channel/collectiondetail?sid=57445"},
    {"http://space.bilibili.com/2142762/channel/collectiondetail/?sid=57445&ctype=0", ListKind::collection,
     "https://space.bilibili.com/2142762/channel/collectiondetail?sid=57445"},
    {"https://space.bilibili.com/2142762/lists/3662502?type=season", ListKind::collection,
     "https://space.bilibili.com/2142762/channel/collectiondetail?sid=3662502"},
    {"https://space.bilibili.com/2142762/lists/3662502", ListKind::collection,
     "https://space.bilibili.com/2142762/channel/collectiondetail?sid=3662502"},
    {"HTTPS://SPACE.bilibili.com/2142762/lists/3662502/#top", ListKind::collection,
     "https://space.bilibili.com/2142762/channel/collectiondetail?sid=3662502"},
    {"https://space.bilibili.com/1958703906/lists/547718?type=series", ListKind::series,
     "https://space.bilibili.com/1958703906/lists/547718?type=series"},
    {"https://space.bilibili.com/1958703906/lists/547718?spm=1&type=series", ListKind::series,
     "https://space.bilibili.com/1958703906/lists/547718?type=series"},
    {"https://space.bilibili.com/1958703906/channel/seriesdetail?sid=547718&ctype=0", ListKind::series,
     "https://space.bilibili.com/1958703906/lists/547718?type=series"},
    {"https://www.bilibili.com/medialist/detail/ml1103407912", ListKind::favorites,
     "https://www.bilibili.com/medialist/detail/ml1103407912"},
    {"https://bilibili.com/medialist/detail/ml1103407912?type=1", ListKind::favorites,
     "https://www.bilibili.com/medialist/detail/ml1103407912"},
    {"https://space.bilibili.com/84912/favlist?fid=1103407912&ftype=create", ListKind::favorites,
     "https://www.bilibili.com/medialist/detail/ml1103407912"},
    {"https://space.bilibili.com/3985676", ListKind::uploads, "https://space.bilibili.com/3985676/video"},
    {"https://space.bilibili.com/3985676/video?tid=0&pn=2", ListKind::uploads,
     "https://space.bilibili.com/3985676/video"},
    {"https://space.bilibili.com/3985676/upload/video", ListKind::uploads, "https://space.bilibili.com/3985676/video"},
    {"https://www.bilibili.com/watchlater/#/list", ListKind::watch_later, "https://www.bilibili.com/watchlater/#/list"},
    {"https://www.bilibili.com/watchlater", ListKind::watch_later, "https://www.bilibili.com/watchlater/#/list"},
    {"  \"https://space.bilibili.com/1/video\"\n", ListKind::uploads, "https://space.bilibili.com/1/video"},
    // The mobile site's watch-later page is the same list.
    {"https://m.bilibili.com/watchlater", ListKind::watch_later, "https://www.bilibili.com/watchlater/#/list"},
    {"https://www.bilibili.com/bangumi/play/ss26801?from_spmid=666.25", ListKind::bangumi_season,
     "https://www.bilibili.com/bangumi/play/ss26801"},
    {"https://m.bilibili.com/bangumi/media/md24097891/", ListKind::bangumi_season,
     "https://www.bilibili.com/bangumi/media/md24097891"},
    {"https://www.bilibili.com/cheese/play/ss5918", ListKind::course_season,
     "https://www.bilibili.com/cheese/play/ss5918"},
    {"http://bilibili.com/audio/am10624", ListKind::audio_album, "https://www.bilibili.com/audio/am10624"},
    {"https://space.bilibili.com/12/audio", ListKind::uploader_audio, "https://space.bilibili.com/12/audio"},
    {"https://space.bilibili.com/313580179/upload/audio", ListKind::uploader_audio,
     "https://space.bilibili.com/313580179/audio"},
    {"https://www.bilibili.com/list/ml1103407912", ListKind::play_page, "https://www.bilibili.com/list/ml1103407912"},
};

TEST(SiteList, RecognisesEachKindInItsForms) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.input);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma inside the braces. The chosen video is left out, so these rows expect
    // none.
    EXPECT_EQ(recognise_list(c.input), (ListLink{c.kind, c.link}));
  }
}

// The bvid is used twice: it stays in the list address together with sid and oid, and it also
// becomes a watch address in the third field, so a caller can offer either the list or the single
// video.
TEST(SiteList, PlayPageNamesTheVideoItOpensAt) {
  EXPECT_EQ(recognise_list("https://www.bilibili.com/list/1958703906?sid=547718&oid=687146339&bvid=BV1DU4y1r7tz"),
            (ListLink{ListKind::play_page,
                      "https://www.bilibili.com/list/1958703906?sid=547718&oid=687146339&bvid=BV1DU4y1r7tz",
                      "https://www.bilibili.com/video/BV1DU4y1r7tz"}));
}

// Many entries differ from an accepted address in one detail: an empty or non-numeric fid, a
// missing sid, an unknown type, a doubled slash, an extra path segment or ml without digits.
// Others are valid site pages that are single items, such as an episode, an audio track or a short
// link. Text in front of the address, as in the --exec entry, also rules it out, although the
// table above accepts surrounding blanks and quotes.
TEST(SiteList, NearMissesAndHostileInputAreNoLists) {
  // Far beyond any integer type; together with the 20-digit id at the end of the list it shows
  // that an overlong number gives no list, not a wrapped or shortened id.
  const std::string huge = "https://space.bilibili.com/" + std::string(100000, '1') + "/video";
  const char* const not_lists[] = {
      "https://www.bilibili.com/video/BV1oNe4y1P7a",
      "BV1oNe4y1P7a",
      "av170001",
      "https://space.bilibili.com/",
      "https://space.bilibili.com/abc/video",
      "https://space.bilibili.com/12/favlist",
      "https://space.bilibili.com/12/favlist?fid=",
      "https://space.bilibili.com/12/favlist?fid=12a",
      "https://space.bilibili.com/12/channel/collectiondetail",
      "https://space.bilibili.com/12/channel/collectiondetail?sid=x1",
      "https://space.bilibili.com/12/channel/other?sid=1",
      "https://space.bilibili.com/12/lists/34?type=music",
      "https://space.bilibili.com/12/lists/x",
      "https://space.bilibili.com//12/video",
      "https://space.bilibili.com/12/video/extra",
      "https://space.bilibili.com:443/12/video",
      "https://user@space.bilibili.com/12/video",
      "https://space.bilibili.com.evil.example/12/video",
      "https://evil.example/space.bilibili.com/12/video",
      "https://www.bilibili.com/bangumi/play/ep21495",
      "https://www.bilibili.com/audio/au1003142",
      "https://b23.tv/AbCd123",
      "https://live.bilibili.com/196",
      "https://search.bilibili.com/all?keyword=list",
      "ss26801",
      "am10624",
      "www.bilibili.com/list/ml1103407912",
      "https://www.bilibili.com/watchlater/list",
      "https://www.bilibili.com/medialist/detail/12",
      "https://www.bilibili.com/medialist/detail/ml",
      "https://www.bilibili.com/medialist/detail/ml12/more",
      "ftp://space.bilibili.com/12/video",
      "space.bilibili.com/12/video",
      "--exec=rm https://space.bilibili.com/12/video",
      "https://space.bilibili.com/12/video\x01",
      "https://space.bilibili.com/12\n/video",
      "https://space.bilibili.com/12/video x",
      "https://space.bilibili.com/１２/video",
      "",
      "https://space.bilibili.com/12345678901234567890/video",
  };
  for (const char* input : not_lists) {
    SCOPED_TRACE(input);
    // An empty optional is the only sign of rejection; no reason is returned with it.
    EXPECT_EQ(recognise_list(input), std::nullopt);
  }
  EXPECT_EQ(recognise_list(huge), std::nullopt);
  // The address is 35 bytes and the NUL is the 36th. Passing the length keeps it in the string, so
  // this checks that text is not silently cut at a NUL into an accepted address.
  EXPECT_EQ(recognise_list(std::string("https://space.bilibili.com/12/video\0", 36)), std::nullopt);
}

// Pins the wording for each of the ten kinds used in this test, so a renamed kind must be changed
// here as well.
TEST(SiteList, KindNames) {
  EXPECT_EQ(list_kind_name(ListKind::collection), "合集");
  EXPECT_EQ(list_kind_name(ListKind::series), "系列");
  EXPECT_EQ(list_kind_name(ListKind::favorites), "收藏夹");
  EXPECT_EQ(list_kind_name(ListKind::uploads), "投稿视频");
  EXPECT_EQ(list_kind_name(ListKind::watch_later), "稍后再看");
  EXPECT_EQ(list_kind_name(ListKind::bangumi_season), "番剧");
  EXPECT_EQ(list_kind_name(ListKind::course_season), "课程");
  EXPECT_EQ(list_kind_name(ListKind::audio_album), "音频歌单");
  EXPECT_EQ(list_kind_name(ListKind::uploader_audio), "音频投稿");
  // The site link test expects the same text from link_kind_name for its play_page, so the two
  // names have to change together.
  EXPECT_EQ(list_kind_name(ListKind::play_page), "播放列表");
}

}  // namespace
}  // namespace velmo
