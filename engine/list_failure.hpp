#pragma once
// What a failed, or empty, listing of a whole list shows. Pure; safe on any thread.

#include <string>

#include "engine/site_list.hpp"

namespace velmo {

enum class ListFailureKind {
  needs_newer_ytdlp,  // the installed yt-dlp does not know this kind of list
  needs_login,        // the list is shown only to a logged-in user (watch-later, a private folder)
  empty,              // the listing ran and found no entry
  other,
};

struct ListFailure {
  ListFailureKind kind;
  std::string text;  // what the page shows, on one line

  bool operator==(const ListFailure&) const = default;
};

// The failure of a listing of a `kind` list that ended with standard error `err` and
// standard output `out` (line breaks already "\n"). When yt-dlp's last error is that
// it does not know the link (its generic extractor's "Unsupported URL", or any other
// error of the generic extractor, which only a release without the site's list
// extractor falls back to): "需要新版 yt-dlp" and the reason. When it asks for a
// login: "需要登录" and the reason. Otherwise the probe's failure text (see
// probe_error.hpp).
ListFailure list_failure(ListKind kind, const std::string& err, const std::string& out);

// What a listing of a `kind` list says when the installed yt-dlp does not know the kind.
ListFailure newer_ytdlp_failure(ListKind kind);

// The failure of the run that looks for the video a dynamic post holds
// (post_video_command): one that `succeeded` without naming a video found none in
// the post; otherwise as list_failure says, the kind named 动态.
ListFailure post_failure(const std::string& err, const std::string& out, bool succeeded);

// The failure of a listing that succeeded without one entry.
ListFailure empty_list_failure(ListKind kind);

}  // namespace velmo
