#pragma once
// Stand-ins for yt-dlp, for what the real tool cannot be made to do on demand
// (hang, fail with a chosen text, print chosen bytes).

#include <filesystem>
#include <string_view>

namespace velmo::e2e {

// Writes an executable /bin/sh script named "yt-dlp" into `folder` and returns its
// path. `probe` is the script's body when called with --skip-download, `download`
// otherwise; both run with $out (the output folder, from the -o template), $link
// (the last argument) and $args (all arguments, joined by blanks) set.
std::filesystem::path write_fake_tool(const std::filesystem::path& folder, std::string_view probe,
                                      std::string_view download);

}  // namespace velmo::e2e
