#pragma once
// The parts of a video in several parts, listed without looking into every part.
//
// yt-dlp's probe of such a video looks into each part in turn (a few requests each),
// which takes minutes for a video of a few hundred parts. Instead the probe is ended
// as soon as it has printed its first two entries, and a flat listing
// (parts_listing_command) prints every page it fetched, the site's list of parts
// among them: each part's title and duration. The site extractor names part N
// "<video title> pNN <part title>"; the first two entries the probe printed must bear
// that out, or the listing is not used. Pure; safe on any thread.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reports.hpp"
#include "engine/video_parts.hpp"

namespace velmo {

// Whether the probe's standard output so far holds two whole entry lines; fed piece by
// piece. Used by one thread.
class TwoEntryLines {
 public:
  bool operator()(std::string_view piece);

 private:
  std::size_t lines_ = 0;
  bool in_line_ = false;
};

// The probe's first two entries, from the output of a probe ended after them (line
// breaks already made line feeds); nothing unless it holds two whole entry lines.
std::optional<std::pair<ProbeEntry, ProbeEntry>> first_two_entries(std::string_view probe_output);

// The parts of the video at `link` as the listing's standard output (line breaks
// already made line feeds) gives them: number n with the link part_link(link, n), the
// title the site extractor gives part n and the duration the site lists ("NA" when it
// lists none). Nothing when the listing holds no list of at least two parts numbered
// 1, 2, … in order, or when the first two parts' titles are not `first` and `second`.
std::optional<std::vector<VideoPart>> listed_parts(std::string_view listing_output, const ProbeEntry& first,
                                                   const ProbeEntry& second, std::string_view link);

}  // namespace velmo
