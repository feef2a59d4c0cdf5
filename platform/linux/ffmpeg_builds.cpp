#include "platform/ffmpeg_builds.hpp"

namespace velmo::platform {

// Debian's ffmpeg is a dependency of the package.
std::optional<FfmpegBuild> ffmpeg_build() { return std::nullopt; }

}  // namespace velmo::platform
