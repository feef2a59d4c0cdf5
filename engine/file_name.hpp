#pragma once
// The file name a download is given: a title made safe the way yt-dlp makes a
// field's text safe for a file name, split into the part a cut may shorten and the
// part's own ending it keeps. Pure; safe on any thread.

#include <string>
#include <string_view>

namespace velmo {

// `text` as yt-dlp's sanitize_filename (default rules, not restricted) turns a title
// field into file-name text, with both the 2023.03.04 and the 2026.08.19 release:
// " * : < > ? | / \ become full-width signs (⧸ ⧹ for the slashes) except the ":" of a
// time such as 12:30, which becomes "_"; line breaks become one blank each run and
// are dropped at either end; other control characters go. An empty text stays empty;
// a text of line breaks only becomes "_". Video and audio commands alike: without
// --windows-filenames both releases still sanitise a title field so on Linux (and
// always on Windows); the flag only adds yt-dlp's pass over the whole path, which a
// literal name in the template gets as the title did.
std::string ytdlp_sanitized(std::string_view text);

// A sanitised title split at the " pNN …" yt-dlp appends to the title of part N of a
// video in several parts: the cut shortens `head` and keeps `ending` whole.
struct NameParts {
  std::string head;
  std::string ending;

  bool operator==(const NameParts&) const = default;
};

// `title` split at its last " pNN" (`part` with at least two digits) that ends it or
// is followed by a blank; all of it is the head when `part` is 0 or there is none.
NameParts split_part_ending(std::string_view title, int part);

// The name for `parts` within the byte budget of title_cut.hpp, as copy `copy`
// (1: the name itself; 2 on: " (2)", " (3)" … after it).
std::string fitted_name(const NameParts& parts, int copy = 1);

// The name yt-dlp writes for `name` given literally in its template (see
// output_template): "$" becomes "＄", since yt-dlp expands "$NAME" in a template's own
// text as an environment variable (a doubled "$" stays doubled).
std::string as_literally_written(std::string_view name);

}  // namespace velmo
