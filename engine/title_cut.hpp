#pragma once
// How long a name may be, in bytes, for every file name yt-dlp makes from it to fit
// the file system's 255-byte limit for one name. Pure; safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo {

// Longest name a file system takes for one folder entry.
inline constexpr std::size_t kFileNameLimit = 255;
// Room for the longest ending yt-dlp puts after the name: ".f" + a format id,
// "." + the extension, ".part-Frag" + a fragment number (longer than ".temp.mp4",
// ".ytdl", ".danmaku.xml" or an audio file's ".mp3"). The site's format ids are one
// digit with yt-dlp 2023.03.04 (".f2") and its five- or six-digit file ids with later
// releases (".f30080", ".f100026"): ".f100026.mp4.part-Frag12345" is 27 bytes.
inline constexpr std::size_t kLongestNameEnding = 30;
// Bytes a name (sanitised, so its signs already widened) may take.
inline constexpr std::size_t kNameBudget = kFileNameLimit - kLongestNameEnding;

// `head` + `tail` within kNameBudget bytes: `head` cut on a character boundary, and
// the blanks and dots a cut leaves at its end dropped (Windows names may not end so),
// so that `tail` stays whole. A `tail` that alone is over the budget is cut itself
// and `head` dropped. `head` + `tail` as they are when they fit.
std::string cut_to_budget(std::string_view head, std::string_view tail);

}  // namespace velmo
