#include "engine/commands.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/file_name.hpp"
#include "engine/list_listing.hpp"
#include "engine/site_link.hpp"
#include "platform/locations.hpp"
#include "platform/tool_output.hpp"

namespace velmo {
namespace {

// An episode of a bangumi is found (and so named) as "<series> 第<season>季 第<number>集
// <episode>", each part only when yt-dlp knows it, its title standing in for a missing
// series: the episode's own title is only "1 初次见面" with current releases. A field's
// "&" text is written only when the field is there; 2023.03.04 writes it literally, so
// the number is a field of its own.
constexpr std::string_view kEpisodeProbeTemplate =
    "%(series,title)s%(season_number& 第|)s%(season_number|)s%(season_number&季|)s"
    "%(episode_number& 第|)s%(episode_number|)s%(episode_number&集|)s%(episode& |)s%(episode|)s"
    "|%(duration)s|%(resolution)s";

// The program and what this platform needs to get UTF-8 back from it.
CommandLine ytdlp_start(const ToolCommand& ytdlp) {
  CommandLine command = ytdlp.argv;
  for (std::string& option : platform::ytdlp_utf8_output_options()) command.push_back(std::move(option));
  return command;
}

// Must be the last step of a builder, since anything added afterwards would follow the link. An
// empty proxy adds no option, which leaves yt-dlp to its own proxy settings.
void append_link(CommandLine& command, const DownloadOptions& options, const std::string& link) {
  if (!options.proxy.empty()) command.insert(command.end(), {"--proxy", options.proxy});
  const CommandLine cookies = cookie_arguments(options.cookies);
  command.insert(command.end(), cookies.begin(), cookies.end());
  command.push_back(link);
}

// A probe asks for the chosen quality's format so that what it finds is what is downloaded.
void append_probe_tail(CommandLine& command, const DownloadOptions& options, bool audio, const std::string& link) {
  // audio_command passes no "-f", so an audio probe leaves it out too. With compat the probe also
  // uses yt-dlp's own default format.
  if (!audio && options.quality != Quality::compat)
    command.insert(command.end(), {"-f", std::string(quality_choice(options.quality).format)});
  append_link(command, options, link);
}

// The subtitles and cover of a video download. The danmaku is fetched by a run of its
// own (danmaku_command): embedding subtitles would hand its XML to ffmpeg, which
// cannot read it, and a danmaku that fails must not fail the video.
void append_extras(CommandLine& command, const DownloadExtras& extras) {
  // --embed-subs without --write-subs: the files go once they are in the video.
  if (extras.subtitles == ExtraPlacement::file) command.push_back("--write-subs");
  if (extras.subtitles == ExtraPlacement::embed) command.push_back("--embed-subs");
  if (extras.subtitles != ExtraPlacement::off) command.insert(command.end(), {"--sub-langs", "all,-danmaku"});
  if (extras.cover == ExtraPlacement::file) {
    command.insert(command.end(), {"--write-thumbnail", "--convert-thumbnails", "jpg"});
  }
  if (extras.cover == ExtraPlacement::embed) command.push_back("--embed-thumbnail");
}

std::string with_percent_doubled(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

std::string output_template(std::string_view outdir, std::string_view name) {
  // yt-dlp expands %(...)s anywhere in the template, so the folder's own "%" must be doubled.
  const std::string folder = with_percent_doubled(outdir);
  if (!name.empty()) {
    return platform::join_path(folder, with_percent_doubled(as_literally_written(name)) + ".%(ext)s");
  }
  return platform::join_path(folder, "%(title)s.%(ext)s");
}

CommandLine ytdlp_command(const ToolCommand& ytdlp, const std::vector<std::string>& arguments) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

CommandLine cookie_arguments(const CookieSource& cookies) {
  switch (cookies.mode) {
    case CookieMode::none:
      return {};
    case CookieMode::browser:
      return {"--cookies-from-browser",
              cookies.profile.empty() ? cookies.browser : cookies.browser + ":" + cookies.profile};
    case CookieMode::file:
    case CookieMode::account:
      return {"--cookies", cookies.file};
  }
  return {};
}

CommandLine probe_command(const ToolCommand& ytdlp, const std::string& link, const DownloadOptions& options,
                          bool audio) {
  CommandLine command = ytdlp_start(ytdlp);
  const std::optional<SiteLink> site = classify_link(link);
  const bool episode = site && site->kind == LinkKind::bangumi_episode;
  command.insert(command.end(),
                 {"--skip-download", "--print",
                  episode ? std::string(kEpisodeProbeTemplate) : "%(title)s|%(duration)s|%(resolution)s"});
  append_probe_tail(command, options, audio, link);
  return command;
}

CommandLine parts_listing_command(const ToolCommand& ytdlp, const std::string& link, const DownloadOptions& options,
                                  bool audio) {
  CommandLine command = ytdlp_start(ytdlp);
  // The flat listing keeps yt-dlp from extracting each playlist entry in turn.
  command.insert(command.end(), {"--skip-download", "--flat-playlist", "--dump-pages"});
  append_probe_tail(command, options, audio, link);
  return command;
}

CommandLine list_listing_command(const ToolCommand& ytdlp, const std::string& link, const DownloadOptions& options) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(), {"--flat-playlist", "--playlist-end", std::to_string(kMaxListEntries), "--print",
                                 std::string(kListEntryTemplate)});
  append_link(command, options, link);
  return command;
}

CommandLine list_pages_command(const ToolCommand& ytdlp, const std::string& link, const DownloadOptions& options) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(), {"--skip-download", "--flat-playlist", "--playlist-end",
                                 std::to_string(kMaxListEntries), "--dump-pages"});
  append_link(command, options, link);
  return command;
}

CommandLine post_video_command(const ToolCommand& ytdlp, const std::string& link, const DownloadOptions& options) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(),
                 {"--flat-playlist", "--playlist-items", "1", "--print", "%(playlist_webpage_url,webpage_url)s"});
  append_link(command, options, link);
  return command;
}

CommandLine for_playlist_item(CommandLine command, const DownloadOptions& options, int item) {
  if (item == 0) return command;
  const std::size_t tail = (options.proxy.empty() ? 0 : 2) + cookie_arguments(options.cookies).size() + 1;
  const auto at = command.end() - static_cast<std::ptrdiff_t>(std::min(tail, command.size()));
  command.insert(at, {"--playlist-items", std::to_string(item)});
  return command;
}

CommandLine audio_command(const ToolCommand& ytdlp, std::string_view outdir, const std::string& link,
                          const DownloadOptions& options, std::string_view name) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(), {"-x", "--audio-format", "mp3", "--audio-quality", "0", "--newline", "--progress", "-o",
                                 output_template(outdir, name)});
  append_link(command, options, link);
  return command;
}

CommandLine video_command(const ToolCommand& ytdlp, const std::string& ffmpeg, std::string_view outdir,
                          const std::string& link, const DownloadOptions& options, std::string_view name) {
  const QualityChoice& quality = quality_choice(options.quality);
  CommandLine command = ytdlp_start(ytdlp);
  if (!ffmpeg.empty()) command.insert(command.end(), {"--ffmpeg-location", ffmpeg});
  command.insert(command.end(),
                 {"-f", std::string(quality.format), "--merge-output-format", std::string(quality.merge_containers),
                  "--no-mtime", "--windows-filenames", "--newline", "--progress", "-o", output_template(outdir, name)});
  append_extras(command, options.extras);
  append_link(command, options, link);
  return command;
}

CommandLine danmaku_command(const ToolCommand& ytdlp, std::string_view outdir, const std::string& link,
                            const DownloadOptions& options, std::string_view name) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(), {"--skip-download", "--write-subs", "--sub-langs", "danmaku", "--no-mtime",
                                 "--windows-filenames", "-o", output_template(outdir, name)});
  append_link(command, options, link);
  return command;
}

}  // namespace velmo
