#pragma once
// Links to whole lists of the video site: what kind of list a link names, and the
// one form of it handed to yt-dlp: the kinds of site_link.hpp that hold several items.
// A watch page and a BV/av identifier are never lists (see identifier.hpp). Pure;
// safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

enum class ListKind {
  collection,      // 合集: space.bilibili.com/<mid>/channel/collectiondetail?sid=<sid>, …/lists/<sid>[?type=season]
  series,          // 系列: space.bilibili.com/<mid>/channel/seriesdetail?sid=<sid>, …/lists/<sid>?type=series
  favorites,       // 收藏夹: www.bilibili.com/medialist/detail/ml<id>, space.bilibili.com/<mid>/favlist?fid=<id>
  uploads,         // 投稿: space.bilibili.com/<mid>, …/video, …/upload/video
  watch_later,     // 稍后再看: www.bilibili.com/watchlater/ (only with a login)
  bangumi_season,  // 番剧: www.bilibili.com/bangumi/play/ss<id>, …/bangumi/media/md<id>
  course_season,   // 课程: www.bilibili.com/cheese/play/ss<id>
  audio_album,     // 音频歌单: www.bilibili.com/audio/am<id>
  uploader_audio,  // 音频投稿: space.bilibili.com/<mid>/audio
  play_page,       // 播放列表: www.bilibili.com/list/ml<id>, …/list/watchlater, …/list/<mid>?sid=<sid>
};

struct ListLink {
  ListKind kind;
  // The canonical link: https, the list's ids only, in the form the oldest yt-dlp
  // that knows the kind accepts (a collection and the uploads in the form
  // 2023.03.04 reads too).
  std::string link;
  // A play page that names one video: that video's watch-page link (see SiteLink).
  std::string chosen_video = {};

  bool operator==(const ListLink&) const = default;
};

// The list `input` links to (an http(s) link; surrounding blanks and quotes allowed,
// as in resolve_link); nothing for anything else, including a link with a user, a
// port, a control character or blank inside, or on any other host.
std::optional<ListLink> recognise_list(std::string_view input);

// The kind's name as the page shows it: 合集, 系列, 收藏夹, 投稿视频, 稍后再看, 番剧, …
// (as link_kind_name).
std::string_view list_kind_name(ListKind kind);

}  // namespace velmo
