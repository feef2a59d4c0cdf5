/*
 * Runs a table of pasted texts through read_pasted and compares the pieces it returns, in order,
 * with the expected ones. A piece is either taken, with a kind and a normalised link, or refused,
 * with a message for the user; words that resemble neither a link nor an id yield no piece at all.
 * The small builders below keep the rows short, and the printer makes a mismatch readable. To
 * cover a new form of link, add a row to the table; the test itself needs no change.
 */
#include "engine/pasted_text.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmo {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of PastedPiece and not in the unnamed one below. Without it a failed comparison would show the
// pieces in GoogleTest's generic form. The three parts, separated by bars, are the text, the site
// link and the refusal.
void PrintTo(const PastedPiece& piece, std::ostream* out) {
  *out << '{' << piece.text << " | ";
  // A refused piece has no site, and reading through the empty optional would be undefined, so its
  // middle part is left blank. The last member of SiteLink is not printed: two pieces that differ
  // only there look the same in the output.
  if (piece.site)
    *out << link_kind_key(piece.site->kind) << ' ' << piece.site->link << " chosen " << piece.site->chosen_video;
  *out << " | " << piece.refusal << '}';
}

namespace {

// Builds an accepted piece. The text is the exact stretch of the paste, tracking parameters
// included, while the link is the normalised form, so the two usually differ. chosen_video is
// filled only for a play page that names one video: the list link with a bvid expects that video's
// own link there, and the watch-later play page expects none. The refusal stays empty.
PastedPiece taken(const char* text, LinkKind kind, const char* link, const char* chosen_video = "") {
  return PastedPiece{text, SiteLink{kind, link, chosen_video, {}}, {}};
}

// Builds a rejected piece: no site, only the text and the reason. The text is again the stretch as
// it was pasted, without the words or punctuation around it.
PastedPiece refused(const char* text, const std::string& why) { return PastedPiece{text, std::nullopt, why}; }

// The message names only the bad id, even when it came inside a link: a video link ending in
// bv1xx411c7mD is refused with that token alone. A link refused because of its user name or port
// is quoted whole instead, under a different message.
std::string unknown_id(const char* token) { return std::string("无法识别的视频标识: ") + token; }

// Expected for a plain room link and for one with an extra path segment before the room number
// alike; the query after the number makes no difference.
constexpr const char* kLive = "暂不支持直播间，请粘贴视频或列表的链接";
// Expected for pages of the site that hold no single video or list to take, here the home page and
// an uploader's dynamic tab. Pages with a better hint, such as search or articles, have messages
// of their own in the table.
constexpr const char* kNoVideo = "这个页面里没有可下载的视频";

// One row: a paste and everything that must come out of it. The pieces are compared as a whole
// vector, so their order and number count as well as their contents, and an empty vector demands
// silence.
struct PasteCase {
  // Also the label of the row in a failure message, so two rows with the same text could not be
  // told apart there.
  const char* pasted;
  std::vector<PastedPiece> pieces;
};

// The rows fix these rules among others. Case matters for ids: "AV170002" becomes av170002, but
// "Av170001" and "bv1xx411c7mD" are refused. Only meaningful parameters survive: of p=2, t=30,
// buvid and the rest, p and t remain. An embedded player's aid=92494333 with page=3 becomes
// av92494333 with p=3, while its page=1 adds no p; a p=1 typed in a video link stays. Hosts are
// compared whole, so a longer host that merely begins with the site's name counts as elsewhere.
const std::vector<PasteCase>& paste_cases() {
  using K = LinkKind;
  // Duplicates are judged by the normalised link and the first spelling wins: a bare id followed
  // by two links to the same video gives one piece whose text is the bare id. Parts p=2 and p=3 of
  // one video stay two pieces. A refused id is also reported once, as with BV12345 pasted twice.
  // Two links run together without a blank are split where the second scheme begins. A link
  // elsewhere needs its scheme; without one it is refused as not belonging to the site.
  static const std::vector<PasteCase> cases = {
      // Share texts of the phone app and the web.
      {"【某个标题-哔哩哔哩】 https://b23.tv/AbCd123",
       {taken("https://b23.tv/AbCd123", K::short_link, "https://b23.tv/AbCd123")}},
      {"【标题 带空格】 https://www.bilibili.com/video/BV1xx411c7mD/?share_source=copy_web&vd_source=abc",
       {taken("https://www.bilibili.com/video/BV1xx411c7mD/?share_source=copy_web&vd_source=abc", K::video,
              "https://www.bilibili.com/video/BV1xx411c7mD")}},
      {"【【4K】BV 是什么 p01 abc 哔哩哔哩-哔哩哔哩】 https://b23.tv/x9Yz0Q1",
       {taken("https://b23.tv/x9Yz0Q1", K::short_link, "https://b23.tv/x9Yz0Q1")}},
      {"【番剧 第1话 EP01】 "
       "https://www.bilibili.com/bangumi/play/ep21495?share_source=copy_web&from_spmid=666.25.episode.0",
       {taken("https://www.bilibili.com/bangumi/play/ep21495?share_source=copy_web&from_spmid=666.25.episode.0",
              K::bangumi_episode, "https://www.bilibili.com/bangumi/play/ep21495")}},
      {"分享一个视频：https://m.bilibili.com/video/"
       "BV1oNe4y1P7a?share_medium=android&share_plat=android&share_session_id="
       "5d1e&share_source=WEIXIN&share_tag=s_i&timestamp=1700000000&unique_k=AbCdEf&up_id=12345&bbid=XY1&ts=17",
       {taken("https://m.bilibili.com/video/BV1oNe4y1P7a?share_medium=android&share_plat=android&share_session_id="
              "5d1e&share_source=WEIXIN&share_tag=s_i&timestamp=1700000000&unique_k=AbCdEf&up_id=12345&bbid=XY1&ts=17",
              K::video, "https://www.bilibili.com/video/BV1oNe4y1P7a")}},
      {"https://www.bilibili.com/video/BV1oNe4y1P7a/?spm_id_from=333.1007.tianma.1-1-1.click&vd_source=0123abcd",
       {taken("https://www.bilibili.com/video/BV1oNe4y1P7a/?spm_id_from=333.1007.tianma.1-1-1.click&vd_source=0123abcd",
              K::video, "https://www.bilibili.com/video/BV1oNe4y1P7a")}},
      {"「看这个」https://www.bilibili.com/video/av170001?p=2&t=30&buvid=XY&is_story_h5=false&mid=9&plat_id=1",
       {taken("https://www.bilibili.com/video/av170001?p=2&t=30&buvid=XY&is_story_h5=false&mid=9&plat_id=1", K::video,
              "https://www.bilibili.com/video/av170001?p=2&t=30")}},
      // Links without https, the mobile and bare domain, the embed player.
      {"www.bilibili.com/video/BV1xx411c7mD",
       {taken("www.bilibili.com/video/BV1xx411c7mD", K::video, "https://www.bilibili.com/video/BV1xx411c7mD")}},
      {"b23.tv/abc", {taken("b23.tv/abc", K::short_link, "https://b23.tv/abc")}},
      {"http://bilibili.com/video/BV1xx411c7mD?p=1",
       {taken("http://bilibili.com/video/BV1xx411c7mD?p=1", K::video,
              "https://www.bilibili.com/video/BV1xx411c7mD?p=1")}},
      {"HTTPS://WWW.BILIBILI.COM/video/AV170001/",
       {taken("HTTPS://WWW.BILIBILI.COM/video/AV170001/", K::video, "https://www.bilibili.com/video/av170001")}},
      {"<iframe src=\"//player.bilibili.com/player.html?aid=92494333&cid=157926707&page=3\"></iframe> "
       "http://player.bilibili.com/player.html?bvid=BV1oNe4y1P7a&cid=1&page=1&autoplay=0",
       {taken("//player.bilibili.com/player.html?aid=92494333&cid=157926707&page=3", K::video,
              "https://www.bilibili.com/video/av92494333?p=3"),
        taken("http://player.bilibili.com/player.html?bvid=BV1oNe4y1P7a&cid=1&page=1&autoplay=0", K::video,
              "https://www.bilibili.com/video/BV1oNe4y1P7a")}},
      {"https://player.bilibili.com/player.html?aid=92494333&cid=157926707&page=3",
       {taken("https://player.bilibili.com/player.html?aid=92494333&cid=157926707&page=3", K::video,
              "https://www.bilibili.com/video/av92494333?p=3")}},
      {"https://www.bilibili.com/festival/2023honkaiimpact3gala?bvid=BV1ay4y1d77f",
       {taken("https://www.bilibili.com/festival/2023honkaiimpact3gala?bvid=BV1ay4y1d77f", K::video,
              "https://www.bilibili.com/video/BV1ay4y1d77f")}},
      // Bare ids.
      {"BV1xx411c7mD", {taken("BV1xx411c7mD", K::video, "https://www.bilibili.com/video/BV1xx411c7mD")}},
      {"av170001 AV170002",
       {taken("av170001", K::video, "https://www.bilibili.com/video/av170001"),
        taken("AV170002", K::video, "https://www.bilibili.com/video/av170002")}},
      {"ep21495 ss26801 md24097891",
       {taken("ep21495", K::bangumi_episode, "https://www.bilibili.com/bangumi/play/ep21495"),
        taken("ss26801", K::bangumi_season, "https://www.bilibili.com/bangumi/play/ss26801"),
        taken("md24097891", K::bangumi_season, "https://www.bilibili.com/bangumi/media/md24097891")}},
      {"EP21495、SS26801",
       {taken("EP21495", K::bangumi_episode, "https://www.bilibili.com/bangumi/play/ep21495"),
        taken("SS26801", K::bangumi_season, "https://www.bilibili.com/bangumi/play/ss26801")}},
      {"au1003142；am10624",
       {taken("au1003142", K::audio, "https://www.bilibili.com/audio/au1003142"),
        taken("am10624", K::audio_album, "https://www.bilibili.com/audio/am10624")}},
      // Every other kind.
      {"https://www.bilibili.com/bangumi/play/ss26801/",
       {taken("https://www.bilibili.com/bangumi/play/ss26801/", K::bangumi_season,
              "https://www.bilibili.com/bangumi/play/ss26801")}},
      {"课程：https://www.bilibili.com/cheese/play/ep229832 和 https://www.bilibili.com/cheese/play/ss5918",
       {taken("https://www.bilibili.com/cheese/play/ep229832", K::course_episode,
              "https://www.bilibili.com/cheese/play/ep229832"),
        taken("https://www.bilibili.com/cheese/play/ss5918", K::course_season,
              "https://www.bilibili.com/cheese/play/ss5918")}},
      {"https://m.bilibili.com/audio/au1003142",
       {taken("https://m.bilibili.com/audio/au1003142", K::audio, "https://www.bilibili.com/audio/au1003142")}},
      {"https://space.bilibili.com/313580179/upload/audio",
       {taken("https://space.bilibili.com/313580179/upload/audio", K::uploader_audio,
              "https://space.bilibili.com/313580179/audio")}},
      {"UP主主页 https://space.bilibili.com/3985676?spm_id_from=333.1007.0.0",
       {taken("https://space.bilibili.com/3985676?spm_id_from=333.1007.0.0", K::uploads,
              "https://space.bilibili.com/3985676/video")}},
      {"https://space.bilibili.com/2142762/lists/3662502?type=season",
       {taken("https://space.bilibili.com/2142762/lists/3662502?type=season", K::collection,
              "https://space.bilibili.com/2142762/channel/collectiondetail?sid=3662502")}},
      {"https://space.bilibili.com/1958703906/channel/seriesdetail?sid=547718&ctype=0",
       {taken("https://space.bilibili.com/1958703906/channel/seriesdetail?sid=547718&ctype=0", K::series,
              "https://space.bilibili.com/1958703906/lists/547718?type=series")}},
      {"收藏夹(https://space.bilibili.com/84912/favlist?fid=1103407912&ftype=create)",
       {taken("https://space.bilibili.com/84912/favlist?fid=1103407912&ftype=create", K::favorites,
              "https://www.bilibili.com/medialist/detail/ml1103407912")}},
      {"https://www.bilibili.com/watchlater/#/list",
       {taken("https://www.bilibili.com/watchlater/#/list", K::watch_later,
              "https://www.bilibili.com/watchlater/#/list")}},
      {"https://www.bilibili.com/list/1958703906?sid=547718&oid=687146339&bvid=BV1DU4y1r7tz&spm_id_from=1",
       {taken("https://www.bilibili.com/list/1958703906?sid=547718&oid=687146339&bvid=BV1DU4y1r7tz&spm_id_from=1",
              K::play_page, "https://www.bilibili.com/list/1958703906?sid=547718&oid=687146339&bvid=BV1DU4y1r7tz",
              "https://www.bilibili.com/video/BV1DU4y1r7tz")}},
      {"https://www.bilibili.com/medialist/play/watchlater",
       {taken("https://www.bilibili.com/medialist/play/watchlater", K::play_page,
              "https://www.bilibili.com/list/watchlater")}},
      {"看动态 https://t.bilibili.com/998134289197432852?share_source=pc_native",
       {taken("https://t.bilibili.com/998134289197432852?share_source=pc_native", K::dynamic_post,
              "https://www.bilibili.com/opus/998134289197432852")}},
      {"https://m.bilibili.com/dynamic/998134289197432852",
       {taken("https://m.bilibili.com/dynamic/998134289197432852", K::dynamic_post,
              "https://www.bilibili.com/opus/998134289197432852")}},
      {"https://bili2233.cn/Qw3rTy9",
       {taken("https://bili2233.cn/Qw3rTy9", K::short_link, "https://bili2233.cn/Qw3rTy9")}},
      // Several links, punctuation around them, duplicates.
      {"https://www.bilibili.com/video/BV1xx411c7mD，https://www.bilibili.com/video/BV1oNe4y1P7a。",
       {taken("https://www.bilibili.com/video/BV1xx411c7mD", K::video, "https://www.bilibili.com/video/BV1xx411c7mD"),
        taken("https://www.bilibili.com/video/BV1oNe4y1P7a", K::video, "https://www.bilibili.com/video/BV1oNe4y1P7a")}},
      {"第一个: https://www.bilibili.com/video/BV1xx411c7mD.\n第二个（https://b23.tv/AbCd123）!\r\n"
       "“BV1oNe4y1P7a”\u3000‘av170001’",
       {taken("https://www.bilibili.com/video/BV1xx411c7mD", K::video, "https://www.bilibili.com/video/BV1xx411c7mD"),
        taken("https://b23.tv/AbCd123", K::short_link, "https://b23.tv/AbCd123"),
        taken("BV1oNe4y1P7a", K::video, "https://www.bilibili.com/video/BV1oNe4y1P7a"),
        taken("av170001", K::video, "https://www.bilibili.com/video/av170001")}},
      {"BV1xx411c7mD https://www.bilibili.com/video/BV1xx411c7mD?vd_source=1 m.bilibili.com/video/BV1xx411c7mD/",
       {taken("BV1xx411c7mD", K::video, "https://www.bilibili.com/video/BV1xx411c7mD")}},
      {"https://www.bilibili.com/video/BV1xx411c7mD?p=2 https://www.bilibili.com/video/BV1xx411c7mD?p=3",
       {taken("https://www.bilibili.com/video/BV1xx411c7mD?p=2", K::video,
              "https://www.bilibili.com/video/BV1xx411c7mD?p=2"),
        taken("https://www.bilibili.com/video/BV1xx411c7mD?p=3", K::video,
              "https://www.bilibili.com/video/BV1xx411c7mD?p=3")}},
      {"https://b23.tv/AbChttps://b23.tv/XyZ",
       {taken("https://b23.tv/AbC", K::short_link, "https://b23.tv/AbC"),
        taken("https://b23.tv/XyZ", K::short_link, "https://b23.tv/XyZ")}},
      {"《BV1xx411c7mD》的第二段", {taken("BV1xx411c7mD", K::video, "https://www.bilibili.com/video/BV1xx411c7mD")}},
      // Refusals: what looks like an id or a link but is none the program takes.
      {"BV12345 bv1xx411c7mD Av170001 BV12345",
       {refused("BV12345", unknown_id("BV12345")), refused("bv1xx411c7mD", unknown_id("bv1xx411c7mD")),
        refused("Av170001", unknown_id("Av170001"))}},
      {"www.example.com/video/x", {refused("www.example.com/video/x", "不是本站的链接: www.example.com/video/x")}},
      // Links elsewhere go on as typed, as they always have.
      {"https://example.com/video/x HTTP://127.0.0.1:8080/a.mp4",
       {taken("https://example.com/video/x", K::elsewhere, "https://example.com/video/x"),
        taken("HTTP://127.0.0.1:8080/a.mp4", K::elsewhere, "HTTP://127.0.0.1:8080/a.mp4")}},
      {"https://www.bilibili.com.evil.example/video/BV1xx411c7mD",
       {taken("https://www.bilibili.com.evil.example/video/BV1xx411c7mD", K::elsewhere,
              "https://www.bilibili.com.evil.example/video/BV1xx411c7mD")}},
      {"https://user@www.bilibili.com/video/BV1xx411c7mD https://www.bilibili.com:8080/video/BV1xx411c7mD",
       {refused("https://user@www.bilibili.com/video/BV1xx411c7mD",
                "无法识别的链接: https://user@www.bilibili.com/video/BV1xx411c7mD"),
        refused("https://www.bilibili.com:8080/video/BV1xx411c7mD",
                "无法识别的链接: https://www.bilibili.com:8080/video/BV1xx411c7mD")}},
      {"直播中 https://live.bilibili.com/196?spm_id_from=333 https://live.bilibili.com/blanc/197",
       {refused("https://live.bilibili.com/196?spm_id_from=333", kLive),
        refused("https://live.bilibili.com/blanc/197", kLive)}},
      {"https://search.bilibili.com/all?keyword=abc",
       {refused("https://search.bilibili.com/all?keyword=abc", "搜索页不能下载，请打开其中的视频后粘贴它的链接")}},
      {"https://www.bilibili.com/read/cv123456 https://www.bilibili.com/read/readlist/rl321",
       {refused("https://www.bilibili.com/read/cv123456", "专栏文章不是视频，无法下载"),
        refused("https://www.bilibili.com/read/readlist/rl321", "专栏文章不是视频，无法下载")}},
      {"https://www.bilibili.com/v/kichiku/mad",
       {refused("https://www.bilibili.com/v/kichiku/mad", "分区页不能下载，请打开其中的视频后粘贴它的链接")}},
      {"https://www.bilibili.tv/en/play/34613/341736 https://www.biliintl.com/video/2041863208",
       {refused("https://www.bilibili.tv/en/play/34613/341736", "国际版（bilibili.tv）暂不支持"),
        refused("https://www.biliintl.com/video/2041863208", "国际版（bilibili.tv）暂不支持")}},
      {"https://www.bilibili.com/ https://space.bilibili.com/3985676/dynamic",
       {refused("https://www.bilibili.com/", kNoVideo),
        refused("https://space.bilibili.com/3985676/dynamic", kNoVideo)}},
      {"https://www.bilibili.com/video/bv1xx411c7mD",
       {refused("https://www.bilibili.com/video/bv1xx411c7mD", unknown_id("bv1xx411c7mD"))}},
      // Nothing to take: words that look like neither stay silent.
      {"BV abc 哔哩哔哩 p01 EP01 average bvb ftp x.y 1.0 email@example.com", {}},
      {"", {}},
      {" \t\n\u3000", {}},
  };
  // The table is a function-local static, built at the first call and alive until the program
  // ends, so returning a reference to it is valid and copies nothing.
  return cases;
}

// Take the row with two ids joined by a full-width comma, "EP21495、SS26801". The comma separates
// them, each keeps its capitals in the text, and the links come out in lower case, the first as an
// episode and the second as a season. In the share text whose title contains "BV", "p01" and
// "abc", none of these is long or regular enough to be an id, so only the short link after the
// title is left.
TEST(PastedText, PicksEveryLinkAndIdOutOfThePastedText) {
  // Each row is read on its own, so duplicates are merged within one paste and not across rows;
  // the same video may appear in as many rows as needed.
  for (const PasteCase& c : paste_cases()) {
    // Attaches the pasted text to any failure in this pass. The check below is the same line for
    // every row, so without the trace it would not be clear which one failed.
    SCOPED_TRACE(c.pasted);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows
    // every row that a change has affected. The rows of mere words, of nothing and of blanks
    // compare against an empty vector: a stray piece made from "EP01" or an email address fails
    // here just as a missing link does.
    EXPECT_EQ(read_pasted(c.pasted), c.pieces);
  }
}

}  // namespace
}  // namespace velmo
