#pragma once
// yt-dlp command lines, as argument vectors. Pure; safe on any thread.

#include <string>
#include <string_view>
#include <vector>

namespace velmo {

using CommandLine = std::vector<std::string>;

CommandLine probe_command(const std::string& ytdlp, const std::string& link);
// `outdir` is the output folder as text; any "%" in it is kept literal.
CommandLine audio_command(const std::string& ytdlp, std::string_view outdir, const std::string& link);
// `ffmpeg` is passed on only when not empty.
CommandLine video_command(const std::string& ytdlp, const std::string& ffmpeg, std::string_view outdir,
                          const std::string& link);

// outdir joined with the title-and-extension template, "%" in outdir doubled.
std::string output_template(std::string_view outdir);

}  // namespace velmo
