#pragma once
// yt-dlp command lines, as argument vectors. Pure; safe on any thread.
// The default options give the original command lines; a chosen proxy and then the
// chosen cookies go right before the link of every command, the quality's format
// into the video commands.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_options.hpp"
#include "engine/tool_command.hpp"

namespace velmo {

using CommandLine = std::vector<std::string>;

// `options.cookies` must be usable (is_usable). A video probe asks for the chosen
// quality's format so that the resolution it prints is the one downloaded.
CommandLine probe_command(const ToolCommand& ytdlp, const std::string& link, const DownloadOptions& options = {},
                          bool audio = false);
// A flat listing of the video at `link` that prints every page yt-dlp fetches, base64
// encoded, on standard output (see parts_listing.hpp); the probe's format and cookies
// in the probe's places.
CommandLine parts_listing_command(const ToolCommand& ytdlp, const std::string& link,
                                  const DownloadOptions& options = {}, bool audio = false);
// The flat listing of the whole list at `link` (see site_list.hpp): one line per
// entry, kListEntryTemplate (see list_listing.hpp), at most kMaxListEntries of them;
// the proxy and cookies in the probe's places.
CommandLine list_listing_command(const ToolCommand& ytdlp, const std::string& link,
                                 const DownloadOptions& options = {});
// The same list's pages as the site answered them, dumped for their videos' titles
// and lengths (see list_titles.hpp), which the listing does not name.
CommandLine list_pages_command(const ToolCommand& ytdlp, const std::string& link, const DownloadOptions& options);
// `outdir` is the output folder as text; any "%" in it is kept literal. With
// `title_bytes` the title in the file name is cut to that many bytes (see title_cut.hpp).
CommandLine audio_command(const ToolCommand& ytdlp, std::string_view outdir, const std::string& link,
                          const DownloadOptions& options = {}, std::optional<std::size_t> title_bytes = std::nullopt);
// `ffmpeg` is passed on only when not empty. The chosen subtitles and cover (extras)
// go before the proxy, the cookies and the link; none by default.
CommandLine video_command(const ToolCommand& ytdlp, const std::string& ffmpeg, std::string_view outdir,
                          const std::string& link, const DownloadOptions& options = {},
                          std::optional<std::size_t> title_bytes = std::nullopt);

// Fetches only the danmaku XML of the video at `link`, named as video_command with
// the same `outdir` and `title_bytes` names the video: "<title>.danmaku.xml".
CommandLine danmaku_command(const ToolCommand& ytdlp, std::string_view outdir, const std::string& link,
                            const DownloadOptions& options, std::optional<std::size_t> title_bytes = std::nullopt);

// Any other run of yt-dlp (its version, its own update): the program, what this
// platform needs to get UTF-8 back from it, then `arguments`.
CommandLine ytdlp_command(const ToolCommand& ytdlp, const std::vector<std::string>& arguments);

// The arguments that hand the cookie source to yt-dlp; none for CookieMode::none.
CommandLine cookie_arguments(const CookieSource& cookies);

// outdir joined with the title-and-extension template, "%" in outdir doubled; the
// title cut to `title_bytes` bytes, on a character boundary, when given.
std::string output_template(std::string_view outdir, std::optional<std::size_t> title_bytes = std::nullopt);

}  // namespace velmo
