#pragma once
// How long a title may be, in bytes, for every file name yt-dlp makes from it to
// fit the file system's 255-byte limit for one name. Pure; safe on any thread.

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmo {

// Longest name a file system takes for one folder entry.
inline constexpr std::size_t kFileNameLimit = 255;
// Room for the longest ending yt-dlp puts after the title: ".f" + a format id,
// "." + the extension, ".part-Frag" + a fragment number (longer than ".temp.mp4",
// ".ytdl" or an audio file's ".mp3"). The site's format ids are one digit with
// yt-dlp 2023.03.04 (".f2") and its five- or six-digit file ids with later releases
// (".f30080", ".f100026"): ".f100026.mp4.part-Frag12345" is 27 bytes.
inline constexpr std::size_t kLongestNameEnding = 30;

// Nothing when `title` (as the probe printed it) fits whole; otherwise the byte
// length to cut it to with yt-dlp's byte-precision field. yt-dlp replaces each of
// " * : < > ? | / \ in a name with a three-byte full-width sign after the cut, so
// every such sign counts three bytes.
std::optional<std::size_t> title_byte_limit(std::string_view title);

}  // namespace velmo
