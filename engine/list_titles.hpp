#pragma once
// The titles and lengths of a list's videos, which yt-dlp's flat listing of a list
// does not name: read from the site's own list pages as a second flat run dumps them
// (list_pages_command, "--dump-pages"). Each page is the site's JSON answer of a
// list API; its videos are records with "bvid", "title" and "duration" (seconds) or
// "length" ("mm:ss" / "h:mm:ss") under data.archives, data.medias, data.list.vlist
// or data.list. Pure; safe on any thread; never throws.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/list_listing.hpp"

namespace velmo {

struct ListedVideo {
  std::string title;
  std::optional<double> duration;

  bool operator==(const ListedVideo&) const = default;
};

// By BV id, from every page the output dumped; a page that is not such JSON is skipped.
std::map<std::string, ListedVideo> listed_videos(std::string_view dump_output);

// How many videos the list holds, as its pages say (data.page.total or .count,
// data.meta.total, data.info.media_count): the most any page says; nothing when no
// page says it. Unlike yt-dlp's listing, which stops at kMaxListEntries without a word
// of the rest, the pages count the whole list.
std::optional<std::size_t> listed_total(std::string_view dump_output);

// Fills in the entries' missing titles and lengths from `videos`, by the BV id in each
// entry's link; entries the pages do not name stay as they are.
void name_entries(ListListing& listing, const std::map<std::string, ListedVideo>& videos);

}  // namespace velmo
