#include "platform/ffmpeg_builds.hpp"

#include <gtest/gtest.h>

#include "platform/ytdlp_builds.hpp"

namespace velmo::platform {
namespace {

// Both builds are chosen by the system's own processor, whatever this program runs as.
TEST(FfmpegBuilds, WindowsFetchesTheBuildForTheProcessorOfYtdlpsBuild) {
  const auto build = ffmpeg_build();
  ASSERT_TRUE(build);
  const bool arm64 = ytdlp_build_support().self_contained_asset == "yt-dlp_win_arm64.zip";
  const std::string stem = arm64 ? "ffmpeg-master-latest-winarm64-gpl" : "ffmpeg-master-latest-win64-gpl";
  EXPECT_EQ(*build, (FfmpegBuild{stem + ".zip", stem + "/bin/ffmpeg.exe"}));
}

}  // namespace
}  // namespace velmo::platform
