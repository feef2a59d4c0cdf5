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
// quality's format so that the resolution it prints is the one downloaded. It prints
// "<title>|<duration>|<resolution>"; for a bangumi episode's link (LinkKind::bangumi_episode)
// the title is the episode's name made of what yt-dlp knows of it (series, season,
// number, episode title).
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
// `outdir` is the output folder as text; any "%" in it is kept literal. With `name`
// the file is named that instead of by its title (see output_template).
CommandLine audio_command(const ToolCommand& ytdlp, std::string_view outdir, const std::string& link,
                          const DownloadOptions& options = {}, std::string_view name = {});
// `ffmpeg` is passed on only when not empty. The chosen subtitles and cover (extras)
// go before the proxy, the cookies and the link; none by default.
CommandLine video_command(const ToolCommand& ytdlp, const std::string& ffmpeg, std::string_view outdir,
                          const std::string& link, const DownloadOptions& options = {}, std::string_view name = {});

// Fetches only the danmaku XML of the video at `link`, named as video_command with
// the same `outdir` and `name` names the video: "<name>.danmaku.xml".
CommandLine danmaku_command(const ToolCommand& ytdlp, std::string_view outdir, const std::string& link,
                            const DownloadOptions& options, std::string_view name = {});

// `command`, one of the commands above built with `options`, for item `item` (1 for
// the first) of the list or the video at its link: "--playlist-items <item>" right
// before its proxy, cookies and link. Item 0 leaves it as it is.
CommandLine for_playlist_item(CommandLine command, const DownloadOptions& options, int item);

// The link of the video a dynamic post holds: a flat run that prints the video's own
// page (the page of the whole video when it is in several parts) and nothing else.
CommandLine post_video_command(const ToolCommand& ytdlp, const std::string& link, const DownloadOptions& options);

// Any other run of yt-dlp (its version, its own update): the program, what this
// platform needs to get UTF-8 back from it, then `arguments`.
CommandLine ytdlp_command(const ToolCommand& ytdlp, const std::vector<std::string>& arguments);

// The arguments that hand the cookie source to yt-dlp; none for CookieMode::none.
CommandLine cookie_arguments(const CookieSource& cookies);

// outdir joined with the title-and-extension template, "%" in outdir doubled. A
// `name` (already made safe, see file_name.hpp) stands literally for the title, as
// as_literally_written, its "%" doubled.
std::string output_template(std::string_view outdir, std::string_view name = {});

}  // namespace velmo
