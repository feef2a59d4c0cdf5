#pragma once
// The entries of a whole list, read from the flat listing list_listing_command
// runs: one JSON object per line, {"url", "webpage_url", "playlist_index", "title",
// "duration", "playlist_title"}, each field only when yt-dlp knows it. Most of the
// site's list extractors give only each entry's link ("url") in a flat listing; a
// title or a duration comes when one gives them. Some entries have no link of their
// own (a course's episodes, an interactive video's branches): no "url", and a
// "webpage_url" that is either the entry's own page or the list's. Pure; safe on any
// thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// At most this many entries are read (and asked of yt-dlp) from one list.
inline constexpr std::size_t kMaxListEntries = 5000;

// What yt-dlp prints for each entry of the list (see list_listing.hpp).
inline constexpr std::string_view kListEntryTemplate =
    "%(.{url,webpage_url,playlist_index,title,duration,playlist_title})j";

struct ListEntry {
  // The entry's own page (https, on the site's hosts): a watch page, a bangumi or
  // course episode, an audio track. For an entry with no link of its own: the list's.
  std::string link;
  std::string title;               // empty when yt-dlp names none
  std::optional<double> duration;  // seconds, when yt-dlp knows it
  // 0: the entry is downloaded by `link`; otherwise its place in the list (1 for the
  // first), and it is downloaded as that item of the list at `link`.
  int item = 0;

  bool operator==(const ListEntry&) const = default;
};

struct ListListing {
  std::string title;  // the list's own title; empty when yt-dlp names none
  std::vector<ListEntry> entries;

  bool operator==(const ListListing&) const = default;
};

// The listing's standard output (line breaks "\n" or "\r\n") of the list at
// `list_link`. Never throws. An entry's link is its "url" when that is an entry page
// of the site (see is_entry_page_link; a BV/av id becomes its watch page); an entry
// with no "url" has its "webpage_url" instead, unless that is `list_link` or another
// such entry's too: then it is item "playlist_index" of the list. A line that is not
// such an object, or gives none of these, is left out; a link or an item already
// read is left out again; order is kept; reading stops after kMaxListEntries entries.
ListListing list_listing(std::string_view output, std::string_view list_link = {});

// Whether `link` is https on one of the site's hosts, with a watch page's path.
bool is_watch_page_link(std::string_view link);

// Whether `link` is https on one of the site's hosts with the page of one thing a
// list holds: a watch page, /bangumi/play/ep<n>, /cheese/play/ep<n> or /audio/au<n>.
bool is_entry_page_link(std::string_view link);

// Longest title, in code points, that a chooser's row shows.
inline constexpr std::size_t kLongestListTitle = 200;

// A title (valid UTF-8) as the chooser shows it: on one line (JSON escapes may hold
// line breaks and tabs, which become spaces), without the hidden characters of
// text/hidden_characters.hpp, trimmed, and a title over kLongestListTitle code
// points cut to one less and ended with "…".
std::string list_title(std::string_view text);

}  // namespace velmo
