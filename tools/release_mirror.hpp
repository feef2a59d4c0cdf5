#pragma once
// Where yt-dlp's releases are fetched from when the user cannot reach GitHub.
// Pure; safe on any thread.

#include <string_view>

namespace velmo {

// Whether `address` may stand in for https://github.com/yt-dlp/yt-dlp: https:// then
// a host, an optional port and an optional path of plain URL characters; no user
// information, query, fragment, white space or control characters. A trailing "/"
// is allowed. Any host is safe to name: what it serves is checked against the
// pinned signing key.
bool is_usable_release_mirror(std::string_view address);

}  // namespace velmo
