// The written file as a real renderer takes it: Debian's ffmpeg draws it with libass
// onto a small clip. A comment made of override tags that would hide it, were they
// read as tags, must change the frames from its time on and no frame before.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "danmaku/ass_writer.hpp"
#include "danmaku/danmaku_xml.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

namespace velmo::danmaku {
namespace {

constexpr std::chrono::seconds kLimit(60);

platform::CapturedRun run_ffmpeg(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {VELMO_TEST_FFMPEG, "-nostdin", "-v", "error"});
  auto run = platform::run_captured(arguments, kLimit, 0);
  if (auto* error = std::get_if<platform::ProcessError>(&run)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  auto& captured = std::get<platform::CapturedRun>(run);
  EXPECT_EQ(captured.exit_status, 0) << captured.err;
  EXPECT_EQ(captured.err, "");
  return captured;
}

// The MD5 of each frame, in order, from ffmpeg's framemd5 lines
// "stream, dts, pts, duration, size, md5".
std::vector<std::string> frame_digests(const std::string& framemd5) {
  std::vector<std::string> digests;
  std::istringstream lines(framemd5);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    digests.push_back(line.substr(line.rfind(' ') + 1));
  }
  return digests;
}

TEST(DanmakuRender, LibassDrawsHostileTagsAsText) {
  testing::TempFolder folder;
  const std::string clip = (folder / "clip.mkv").string();
  const std::string subtitles = (folder / "danmaku.ass").string();
  // The filter's argument syntax gives these characters a meaning of their own.
  ASSERT_EQ(subtitles.find_first_of(":,'\\[];"), std::string::npos) << subtitles;

  const auto list =
      read_danmaku_xml("<i><d p=\"1,5,36,16777215,0,0,u,1\">{\\alpha&amp;HFF&amp;}{\\fscx0\\fscy0}hidden</d></i>");
  ASSERT_EQ(list.comments.size(), 1u);
  AssOptions options;
  options.play_width = 320;
  options.play_height = 180;
  const auto ass = write_ass(list, options);
  ASSERT_EQ(ass.counts.written, 1u);
  std::ofstream(subtitles, std::ios::binary) << ass.text;

  // Lossless, so that a frame without subtitles decodes to the same bytes every time.
  run_ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x180:d=3:r=10", "-c:v", "ffv1", clip});
  const auto plain = frame_digests(run_ffmpeg({"-i", clip, "-f", "framemd5", "-"}).out);
  const auto drawn =
      frame_digests(run_ffmpeg({"-i", clip, "-vf", "subtitles=filename=" + subtitles, "-f", "framemd5", "-"}).out);
  ASSERT_EQ(plain.size(), 30u);
  ASSERT_EQ(drawn.size(), plain.size());
  for (std::size_t frame = 0; frame < 10; ++frame) EXPECT_EQ(drawn[frame], plain[frame]) << "frame " << frame;
  for (std::size_t frame = 10; frame < 30; ++frame) EXPECT_NE(drawn[frame], plain[frame]) << "frame " << frame;
}

}  // namespace
}  // namespace velmo::danmaku
