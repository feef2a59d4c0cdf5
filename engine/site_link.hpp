#pragma once
// The one table of link forms the program accepts: what kind of thing a link names
// on the video site, and the one form of it handed on. Pure; safe on any thread.
//
// A link is first normalised (https:// added, m. and bare-domain watch links and the
// embed player rewritten to the www. watch link, share parameters dropped), then
// classified. Short links (b23.tv, bili2233.cn) are only recognised here: they are
// resolved over the network (see short_link.hpp) and the target classified again.

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

enum class LinkKind {
  video,             // /video/BV…|av… (one video, several parts or interactive: the probe tells)
  bangumi_episode,   // /bangumi/play/ep…
  bangumi_season,    // /bangumi/play/ss…, /bangumi/media/md…
  course_episode,    // /cheese/play/ep…
  course_season,     // /cheese/play/ss…
  audio,             // /audio/au…
  audio_album,       // /audio/am…
  uploader_audio,    // space.bilibili.com/<mid>/audio
  uploads,           // space.bilibili.com/<mid>[/video|/upload/video]
  collection,        // …/channel/collectiondetail?sid=, …/lists/<sid>[?type=season]
  series,            // …/channel/seriesdetail?sid=, …/lists/<sid>?type=series
  favorites,         // /medialist/detail/ml…, space…/<mid>/favlist?fid=
  watch_later,       // /watchlater
  play_page,         // /list/ml…, /list/watchlater, /list/<mid>?sid=…, /medialist/play/…
  dynamic_post,      // t.bilibili.com/<id>, /opus/<id>: a post that may hold a video
  live_room,         // live.bilibili.com/<room>: refused
  short_link,        // b23.tv/…, bili2233.cn/…: resolved before anything else
  not_downloadable,  // search, category, article, the international site, …: refused
  elsewhere,         // an http(s) link on another host: handed to yt-dlp as typed
};

struct SiteLink {
  LinkKind kind = LinkKind::video;
  // The normalised link: https, www. for the watch pages, share parameters dropped,
  // what selects content (p, t, bvid, sid, fid, oid, …) kept. For a list kind, the
  // one form of it the oldest yt-dlp that knows the kind accepts.
  std::string link;
  // A play page that names one video (bvid=…): that video's watch-page link, to be
  // chosen in the list it is offered with. Empty otherwise.
  std::string chosen_video = {};
  // For LinkKind::not_downloadable and live_room: the message the page shows.
  std::string refusal = {};

  bool operator==(const SiteLink&) const = default;
};

// What `link` names: any link on one of the site's hosts (with or without a scheme,
// surrounding blanks and quotes allowed), or a bare BV…, av…, ep…, ss…, md…, au… or
// am… id. Nothing for text that is neither, a link on another host, or a link with a
// user, a port, a control character or a blank inside.
std::optional<SiteLink> classify_link(std::string_view input);

// Whether `host` (any case) is one of the site's own hosts, the short-link and the
// international ones included.
bool is_site_host(std::string_view host);

// Whether a kind holds several items: listed flat and offered in the chooser.
bool holds_several(LinkKind kind);

// The kind's name as the page shows it (合集, 收藏夹, 番剧, 课程, 音频歌单, …).
std::string_view link_kind_name(LinkKind kind);

// The kind's name in the page's protocol ("video", "bangumi_season", …).
std::string_view link_kind_key(LinkKind kind);

}  // namespace velmo
