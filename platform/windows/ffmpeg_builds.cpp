/*
 * Names the zip and the path of ffmpeg.exe within it, for ARM64 or otherwise x64; always returns a
 * value.
 */
#include "platform/ffmpeg_builds.hpp"

#include "platform/windows/native_machine.hpp"

namespace velmo::platform {

std::optional<FfmpegBuild> ffmpeg_build() {
  const std::string stem =
      windows::native_machine_is_arm64() ? "ffmpeg-master-latest-winarm64-gpl" : "ffmpeg-master-latest-win64-gpl";
  return FfmpegBuild{stem + ".zip", stem + "/bin/ffmpeg.exe"};
}

}  // namespace velmo::platform
