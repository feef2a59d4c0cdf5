#pragma once
// What yt-dlp's release host publishes, read from untrusted text: version numbers,
// the tag a "latest" request names and the update locks (the checksum list is
// tools/release_sums.hpp). Pure
// functions without exceptions; safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// yt-dlp numbers releases with dotted decimals ("2026.08.19", "2026.08.19.123456").
// Only such a text is ever used in a path.
bool is_ytdlp_version(std::string_view text);

// Orders two versions as yt-dlp does (numbers by value, a longer version after its
// prefix): negative, zero or positive. Both must satisfy is_ytdlp_version.
int compare_ytdlp_versions(std::string_view a, std::string_view b);

// The tag a /releases/latest redirect points to (…/releases/tag/<tag>), when it is a
// version.
std::optional<std::string> tag_from_latest_location(std::string_view location);

// The tag_name of a GitHub API release answer, when it is a version.
std::optional<std::string> tag_from_release_json(std::string_view body);

// The tag to install instead of `newest` under an _update_spec text, read as yt-dlp's
// own updater reads it: the first `lock <tag> <pattern>` line (or, when the text has
// `lockV2` lines, the first `lockV2 <repository> <tag> <pattern>` line of
// `repository`) whose pattern matches the start of `identifier` names the newest
// release this system may run. A lock never moves to a newer tag than `newest`.
std::string tag_allowed_by_locks(std::string_view update_spec, std::string_view repository, std::string_view identifier,
                                 const std::string& newest);

}  // namespace velmo
