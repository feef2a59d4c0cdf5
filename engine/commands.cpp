#include "engine/commands.hpp"

#include <utility>

#include "platform/locations.hpp"
#include "platform/tool_output.hpp"

namespace velmo {
namespace {

// The program and what this platform needs to get UTF-8 back from it.
CommandLine ytdlp_start(const std::string& ytdlp) {
  CommandLine command{ytdlp};
  for (std::string& option : platform::ytdlp_utf8_output_options()) command.push_back(std::move(option));
  return command;
}

}  // namespace

std::string output_template(std::string_view outdir) {
  // yt-dlp expands %(...)s anywhere in the template, so the folder's own "%" must be doubled.
  std::string folder;
  folder.reserve(outdir.size());
  for (char c : outdir) {
    folder += c;
    if (c == '%') folder += '%';
  }
  return platform::join_path(folder, "%(title)s.%(ext)s");
}

CommandLine probe_command(const std::string& ytdlp, const std::string& link) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(), {"--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s", link});
  return command;
}

CommandLine audio_command(const std::string& ytdlp, std::string_view outdir, const std::string& link) {
  CommandLine command = ytdlp_start(ytdlp);
  command.insert(command.end(), {"-x", "--audio-format", "mp3", "--audio-quality", "0", "--newline", "--progress", "-o",
                                 output_template(outdir), link});
  return command;
}

CommandLine video_command(const std::string& ytdlp, const std::string& ffmpeg, std::string_view outdir,
                          const std::string& link) {
  CommandLine command = ytdlp_start(ytdlp);
  if (!ffmpeg.empty()) command.insert(command.end(), {"--ffmpeg-location", ffmpeg});
  command.insert(command.end(), {"-f", "bv*[vcodec^=avc1]+ba[ext=m4a]/bv*[ext=mp4]+ba[ext=m4a]/bv*+ba/b",
                                 "--merge-output-format", "mp4", "--no-mtime", "--windows-filenames", "--newline",
                                 "--progress", "-o", output_template(outdir), link});
  return command;
}

}  // namespace velmo
