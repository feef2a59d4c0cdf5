#pragma once
// The ffmpeg build the program fetches for itself where the system has none to offer:
// yt-dlp's own FFmpeg builds (github.com/yt-dlp/FFmpeg-Builds, release "latest") for
// this processor. Linux takes the distribution's ffmpeg and has none. Any thread.

#include <optional>
#include <string>

namespace velmo::platform {

struct FfmpegBuild {
  std::string asset;    // the release's zip: "ffmpeg-master-latest-win64-gpl.zip"
  std::string program;  // inside the zip, '/'-separated: "ffmpeg-master-latest-win64-gpl/bin/ffmpeg.exe"

  bool operator==(const FfmpegBuild&) const = default;
};

std::optional<FfmpegBuild> ffmpeg_build();

}  // namespace velmo::platform
