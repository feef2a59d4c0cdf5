#pragma once
// What the probe found: one entry for a single video, one per part for a video in
// several parts (yt-dlp prints one line per entry). Pure; safe on any thread.

#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct ProbeEntry {
  std::string title;
  std::string duration;    // "?" when the line had no such field
  std::string resolution;  // "?" when the line had no such field

  bool operator==(const ProbeEntry&) const = default;
};

// The probe's standard output (line breaks already made line feeds). One line, or
// none, is one entry whose fields are split at "|" (an empty output is one entry
// with an empty title). Several lines are one entry each, blank lines skipped; no
// field ever holds a line break.
std::vector<ProbeEntry> probe_entries(std::string_view output);

// The link of part `number` (1 for the first) of the video at `link`: its query
// gains "p=<number>", before any fragment.
std::string part_link(std::string_view link, int number);

}  // namespace velmo
