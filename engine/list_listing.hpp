#pragma once
// The entries of a whole list, read from the flat listing list_listing_command
// runs: one JSON object per line, {"url", "title", "duration", "playlist_title"},
// each field only when yt-dlp knows it. The site's list extractors give only each
// entry's link in a flat listing; a title or a duration comes when one gives them.
// Pure; safe on any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// At most this many entries are read (and asked of yt-dlp) from one list.
inline constexpr std::size_t kMaxListEntries = 5000;

// What yt-dlp prints for each entry of the list (see list_listing.hpp).
inline constexpr std::string_view kListEntryTemplate = "%(.{url,title,duration,playlist_title})j";

struct ListEntry {
  std::string link;                // a watch-page link (https, on the site's hosts)
  std::string title;               // empty when yt-dlp names none
  std::optional<double> duration;  // seconds, when yt-dlp knows it

  bool operator==(const ListEntry&) const = default;
};

struct ListListing {
  std::string title;  // the list's own title; empty when yt-dlp names none
  std::vector<ListEntry> entries;

  bool operator==(const ListListing&) const = default;
};

// The listing's standard output (line breaks "\n" or "\r\n"). Never throws: a line
// that is not such an object, or whose link is not a watch page of the site (nor a
// BV/av id, which becomes its watch page), is left out; a link already read is left
// out again; order is kept; reading stops after kMaxListEntries entries.
ListListing list_listing(std::string_view output);

// Whether `link` is https on one of the site's hosts, with a watch page's path.
bool is_watch_page_link(std::string_view link);

// A title as the chooser shows it, on one line: JSON escapes may hold line breaks
// and tabs, which become spaces.
std::string one_line(std::string_view text);

}  // namespace velmo
