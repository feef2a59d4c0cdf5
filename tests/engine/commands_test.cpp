#include "engine/commands.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(Commands, Probe) {
  EXPECT_EQ(probe_command("/opt/yt-dlp", "https://h/v"),
            (CommandLine{"/opt/yt-dlp", "--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s",
                         "https://h/v"}));
}

TEST(Commands, Audio) {
  EXPECT_EQ(audio_command("yt-dlp", "/out", "L"),
            (CommandLine{"yt-dlp", "-x", "--audio-format", "mp3", "--audio-quality", "0", "--newline", "--progress",
                         "-o", "/out/%(title)s.%(ext)s", "L"}));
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
                         "/out/%(title)s.%(ext)s",
                         "L"};
  CommandLine without{"yt-dlp"};
  without.insert(without.end(), tail.begin(), tail.end());
  EXPECT_EQ(video_command("yt-dlp", "", "/out", "L"), without);

  CommandLine with{"yt-dlp", "--ffmpeg-location", "/opt/ffmpeg.exe"};
  with.insert(with.end(), tail.begin(), tail.end());
  EXPECT_EQ(video_command("yt-dlp", "/opt/ffmpeg.exe", "/out", "L"), with);
}

TEST(Commands, FolderPercentSignsStayLiteralInTheTemplate) {
  EXPECT_EQ(output_template("/home/u/100%(id)s"), "/home/u/100%%(id)s/%(title)s.%(ext)s");
  EXPECT_EQ(output_template("%%"), "%%%%/%(title)s.%(ext)s");
  EXPECT_EQ(output_template("out/"), "out/%(title)s.%(ext)s");
  EXPECT_EQ(output_template("相对 目录"), "相对 目录/%(title)s.%(ext)s");
}

TEST(Commands, TitleCutToBytesOnlyWhenAsked) {
  EXPECT_EQ(output_template("/out", 225), "/out/%(title).225B.%(ext)s");
  EXPECT_EQ(output_template("/o%", 75), "/o%%/%(title).75B.%(ext)s");
  EXPECT_EQ(output_template("/out", std::nullopt), "/out/%(title)s.%(ext)s");

  auto audio = audio_command("yt-dlp", "/out", "L", 200);
  EXPECT_EQ(audio, (CommandLine{"yt-dlp", "-x", "--audio-format", "mp3", "--audio-quality", "0", "--newline",
                                "--progress", "-o", "/out/%(title).200B.%(ext)s", "L"}));
  auto video = video_command("yt-dlp", "", "/out", "L", 200);
  auto plain = video_command("yt-dlp", "", "/out", "L");
  ASSERT_EQ(video.size(), plain.size());
  for (std::size_t i = 0; i < video.size(); ++i) {
    EXPECT_EQ(video[i], plain[i] == "/out/%(title)s.%(ext)s" ? "/out/%(title).200B.%(ext)s" : plain[i]) << i;
  }
}

}  // namespace
}  // namespace velmo
