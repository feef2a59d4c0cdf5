#pragma once
// The parts of a video in several parts, listed without looking into every part.
//
// yt-dlp's probe of such a video looks into each part in turn (a few requests each),
// which takes minutes for a video of a few hundred parts. Instead the probe is ended
// once it has printed kEntriesBeforeListing entries (a video of fewer parts is probed
// whole, as one more run would cost more than it saves), and a flat listing
// (parts_listing_command) prints every page it fetched, the site's list of parts
// among them: each part's title and duration. The site extractor names part N
// "<video title> pNN <part title>"; the entries the probe printed must bear that out,
// or the listing is not used. Pure; safe on any thread.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/reports.hpp"
#include "engine/video_parts.hpp"

namespace velmo {

inline constexpr std::size_t kEntriesBeforeListing = 4;

// Whether the probe's standard output so far holds `count` whole non-blank lines; fed
// piece by piece. Used by one thread.
class EntryLines {
 public:
  explicit EntryLines(std::size_t count) : count_(count) {}
  bool operator()(std::string_view piece);

 private:
  std::size_t count_;
  std::size_t lines_ = 0;
  bool in_line_ = false;
};

// The probe's first `count` entries, from the output of a probe ended after them (line
// breaks already made line feeds); nothing unless it holds that many whole lines.
std::optional<std::vector<ProbeEntry>> first_entries(std::string_view probe_output, std::size_t count);

// The parts of the video at `link` as the listing's standard output (line breaks
// already made line feeds) gives them: number n with the link part_link(link, n), the
// title the site extractor gives part n and the duration the site lists ("NA" when it
// lists none). Nothing when the listing holds no list of parts numbered 1, 2, … in
// order, at least as many as `probed` and at least two, or when the titles of the
// first parts are not those of the `probed` entries (the probe's first ones).
std::optional<std::vector<VideoPart>> listed_parts(std::string_view listing_output,
                                                   const std::vector<ProbeEntry>& probed, std::string_view link);

}  // namespace velmo
