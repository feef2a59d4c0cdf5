#include "engine/commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/platform_expectations.hpp"

namespace velmo {
namespace {

using testing::kSeparator;

// yt-dlp's name, this platform's options for UTF-8 output, then `rest`.
CommandLine ytdlp_then(const std::string& ytdlp, const CommandLine& rest) {
  CommandLine command{ytdlp};
  for (const std::string& option : testing::ytdlp_utf8_options()) command.push_back(option);
  command.insert(command.end(), rest.begin(), rest.end());
  return command;
}

std::string in_folder(const std::string& folder, const std::string& name) { return folder + kSeparator + name; }

TEST(Commands, Probe) {
  EXPECT_EQ(probe_command("/opt/yt-dlp", "https://h/v"),
            ytdlp_then("/opt/yt-dlp",
                       {"--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s", "https://h/v"}));
}

TEST(Commands, Audio) {
  EXPECT_EQ(audio_command("yt-dlp", "/out", "L"),
            ytdlp_then("yt-dlp", {"-x", "--audio-format", "mp3", "--audio-quality", "0", "--newline", "--progress",
                                  "-o", in_folder("/out", "%(title)s.%(ext)s"), "L"}));
}

TEST(Commands, VideoWithAndWithoutFfmpeg) {
  const CommandLine tail{"-f",
                         "bv*[vcodec^=avc1]+ba[ext=m4a]/bv*[ext=mp4]+ba[ext=m4a]/bv*+ba/b",
                         "--merge-output-format",
                         "mp4",
                         "--no-mtime",
                         "--windows-filenames",
                         "--newline",
                         "--progress",
                         "-o",
                         in_folder("/out", "%(title)s.%(ext)s"),
                         "L"};
  EXPECT_EQ(video_command("yt-dlp", "", "/out", "L"), ytdlp_then("yt-dlp", tail));

  CommandLine with{"--ffmpeg-location", "/opt/ffmpeg.exe"};
  with.insert(with.end(), tail.begin(), tail.end());
  EXPECT_EQ(video_command("yt-dlp", "/opt/ffmpeg.exe", "/out", "L"), ytdlp_then("yt-dlp", with));
}

TEST(Commands, FolderPercentSignsStayLiteralInTheTemplate) {
  EXPECT_EQ(output_template("/home/u/100%(id)s"), in_folder("/home/u/100%%(id)s", "%(title)s.%(ext)s"));
  EXPECT_EQ(output_template("%%"), in_folder("%%%%", "%(title)s.%(ext)s"));
  EXPECT_EQ(output_template(std::string("out") + kSeparator), in_folder("out", "%(title)s.%(ext)s"));
  EXPECT_EQ(output_template("相对 目录"), in_folder("相对 目录", "%(title)s.%(ext)s"));
}

}  // namespace
}  // namespace velmo
