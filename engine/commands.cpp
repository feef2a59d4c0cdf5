#include "engine/commands.hpp"

#include <utility>

#include "engine/list_listing.hpp"
#include "platform/locations.hpp"
#include "platform/tool_output.hpp"

namespace velmo {
namespace {

// The program and what this platform needs to get UTF-8 back from it.
CommandLine ytdlp_start(const ToolCommand& ytdlp) {
  CommandLine command = ytdlp.argv;
  for (std::string& option : platform::ytdlp_utf8_output_options()) command.push_back(std::move(option));
  return command;
}

void append_link(CommandLine& command, const DownloadOptions& options, const std::string& link) {
  if (!options.proxy.empty()) command.insert(command.end(), {"--proxy", options.proxy});
  const CommandLine cookies = cookie_arguments(options.cookies);
  command.insert(command.end(), cookies.begin(), cookies.end());
  command.push_back(link);
}

// A probe asks for the chosen quality's format so that what it finds is what is downloaded.
void append_probe_tail(CommandLine& command, const DownloadOptions& options, bool audio, const std::string& link) {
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

}  // namespace

std::string output_template(std::string_view outdir, std::optional<std::size_t> title_bytes) {
  // yt-dlp expands %(...)s anywhere in the template, so the folder's own "%" must be doubled.
  std::string folder;
  folder.reserve(outdir.size());
  for (char c : outdir) {
    folder += c;
    if (c == '%') folder += '%';
  }
  // yt-dlp's "B" field cuts by bytes and drops a character cut in two.
  std::string title = title_bytes ? "%(title)." + std::to_string(*title_bytes) + "B" : "%(title)s";
  return platform::join_path(folder, title + ".%(ext)s");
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
  command.insert(command.end(), {"--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s"});
  append_probe_tail(command, options, audio, link);
  return command;
}

CommandLine parts_listing_command(const ToolCommand& ytdlp, const std::string& link, const DownloadOptions& options,
                                  bool audio) {
  CommandLine command = ytdlp_start(ytdlp);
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

CommandLine audio_command(const ToolCommand& ytdlp, std::string_view outdir, const std::string& link,
                          const DownloadOptions& options, std::optional<std::size_t> title_bytes) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(), {"-x", "--audio-format", "mp3", "--audio-quality", "0", "--newline", "--progress", "-o",
                                 output_template(outdir, title_bytes)});
  append_link(command, options, link);
  return command;
}

CommandLine video_command(const ToolCommand& ytdlp, const std::string& ffmpeg, std::string_view outdir,
                          const std::string& link, const DownloadOptions& options,
                          std::optional<std::size_t> title_bytes) {
  const QualityChoice& quality = quality_choice(options.quality);
  CommandLine command = ytdlp_start(ytdlp);
  if (!ffmpeg.empty()) command.insert(command.end(), {"--ffmpeg-location", ffmpeg});
  command.insert(command.end(), {"-f", std::string(quality.format), "--merge-output-format",
                                 std::string(quality.merge_containers), "--no-mtime", "--windows-filenames",
                                 "--newline", "--progress", "-o", output_template(outdir, title_bytes)});
  append_extras(command, options.extras);
  append_link(command, options, link);
  return command;
}

CommandLine danmaku_command(const ToolCommand& ytdlp, std::string_view outdir, const std::string& link,
                            const DownloadOptions& options, std::optional<std::size_t> title_bytes) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(), {"--skip-download", "--write-subs", "--sub-langs", "danmaku", "--no-mtime",
                                 "--windows-filenames", "-o", output_template(outdir, title_bytes)});
  append_link(command, options, link);
  return command;
}

}  // namespace velmo
