#include "engine/commands.hpp"

#include "platform/locations.hpp"

namespace velmo {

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

CommandLine probe_command(const std::string& ytdlp, const std::string& link) {
  return {ytdlp, "--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s", link};
}

CommandLine audio_command(const std::string& ytdlp, std::string_view outdir, const std::string& link,
                          std::optional<std::size_t> title_bytes) {
  return {ytdlp, "-x",        "--audio-format", "mp3", "--audio-quality",
          "0",   "--newline", "--progress",     "-o",  output_template(outdir, title_bytes),
          link};
}

CommandLine video_command(const std::string& ytdlp, const std::string& ffmpeg, std::string_view outdir,
                          const std::string& link, std::optional<std::size_t> title_bytes) {
  CommandLine command{ytdlp};
  if (!ffmpeg.empty()) command.insert(command.end(), {"--ffmpeg-location", ffmpeg});
  command.insert(command.end(), {"-f", "bv*[vcodec^=avc1]+ba[ext=m4a]/bv*[ext=mp4]+ba[ext=m4a]/bv*+ba/b",
                                 "--merge-output-format", "mp4", "--no-mtime", "--windows-filenames", "--newline",
                                 "--progress", "-o", output_template(outdir, title_bytes), link});
  return command;
}

}  // namespace velmo
