/*
 * Checks what lies beside a video once its extras are handled: convert_danmaku turns the danmaku
 * XML into an ASS file, and extra_files_beside then names the extras that belong to that video.
 * Each test works in a temporary folder with one-byte files as videos, so the results rest on file
 * names, the XML and the chosen settings.
 */
#include "engine/video_extras.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/path_text.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Names are UTF-8 text: on Windows a path made straight from a string would read them in the ANSI code page.
fs::path named(const testing::TempFolder& folder, const std::string& name) {
  return folder.path() / platform::path_from_utf8(name);
}

// The stream is a temporary, closed at the end of the statement, so the text is on disk before the
// next call reads it.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first value of p is the start in seconds: 1.5 here is the 0:00:01.50 looked for in the ASS
// text.
const std::string kXml = R"(<?xml version="1.0"?><i><d p="1.5,1,25,16777215,0,0,u,1">你好</d></i>)";

TEST(VideoExtras, TheDanmakuBecomesAssAtTheVideosResolutionAndItsXmlGoesUnlessKept) {
  for (bool keep : {false, true}) {
    testing::TempFolder folder;
    // The dot inside the name matters: only the last extension may be cut. Cutting at the first
    // dot would leave "v 1", and the XML would not be found.
    const fs::path video = named(folder, "v 1.0 终.mp4");
    write(video, "x");
    write(named(folder, "v 1.0 终.danmaku.xml"), kXml);
    DownloadExtras extras{.danmaku = true, .keep_danmaku_xml = keep, .danmaku_seconds = 5, .danmaku_opacity = 0.5};
    ASSERT_TRUE(convert_danmaku(video, "852x480", extras));
    const std::string ass = read(named(folder, "v 1.0 终.danmaku.ass"));
    EXPECT_NE(ass.find("PlayResX: 852\nPlayResY: 480\n"), std::string::npos);
    EXPECT_NE(ass.find("你好"), std::string::npos);
    // On screen from 1.5 s for the five seconds the settings give.
    EXPECT_NE(ass.find("0:00:01.50,0:00:06.50"), std::string::npos) << ass;
    EXPECT_EQ(fs::exists(named(folder, "v 1.0 终.danmaku.xml")), keep);
    std::vector<std::string> expected{"v 1.0 终.danmaku.ass"};
    if (keep) expected.emplace_back("v 1.0 终.danmaku.xml");
    EXPECT_EQ(extra_files_beside(video, extras), expected);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), keep ? 3 : 2);
  }
}

TEST(VideoExtras, AResolutionThatIsNoneGivesTheDefaultAndNoXmlNoFile) {
  testing::TempFolder folder;
  const fs::path video = folder / "v.mkv";
  write(video, "x");
  EXPECT_FALSE(convert_danmaku(video, "", DownloadExtras{.danmaku = true}));
  EXPECT_FALSE(fs::exists(folder / "v.danmaku.ass"));
  // Words, a missing height, a missing width, a size of 10x10, a third number and a negative width
  // each fall back to 1920x1080 instead of failing the conversion.
  for (const char* resolution : {"audio only", "1920x", "x1080", "10x10", "1920x1080x3", "-1x5"}) {
    write(folder / "v.danmaku.xml", kXml);
    ASSERT_TRUE(convert_danmaku(video, resolution, DownloadExtras{.danmaku = true, .keep_danmaku_xml = true}));
    EXPECT_NE(read(folder / "v.danmaku.ass").find("PlayResX: 1920\nPlayResY: 1080\n"), std::string::npos) << resolution;
  }
}

TEST(VideoExtras, OnlyTheChosenExtrasOfThisVideoAreListed) {
  testing::TempFolder folder;
  const fs::path video = folder / "a.mp4";
  // The near misses are "a.b.jpg" and "a.x.zh.srt" with one dotted part too many, and "ab.jpg",
  // which starts with the same letter but lacks the dot.
  for (const char* name : {"a.mp4", "a.zh-CN.srt", "a.en.srt", "a.jpg", "a.danmaku.ass", "a.danmaku.xml", "a.b.jpg",
                           "a.x.zh.srt", "ab.jpg", "b.jpg", "a.part2.mp4"}) {
    write(folder / name, "x");
  }
  EXPECT_EQ(extra_files_beside(video, DownloadExtras{}), std::vector<std::string>{});
  // The names come back sorted: "a.zh-CN.srt" is written before "a.en.srt" but listed last.
  EXPECT_EQ(extra_files_beside(video, DownloadExtras{.subtitles = ExtraPlacement::file, .cover = ExtraPlacement::file}),
            (std::vector<std::string>{"a.en.srt", "a.jpg", "a.zh-CN.srt"}));
  // Embedded extras leave no file of theirs.
  EXPECT_EQ(
      extra_files_beside(video, DownloadExtras{.subtitles = ExtraPlacement::embed, .cover = ExtraPlacement::embed}),
      std::vector<std::string>{});
  // The XML is on disk too, but is not listed unless keep_danmaku_xml is set.
  EXPECT_EQ(extra_files_beside(video, DownloadExtras{.danmaku = true}), std::vector<std::string>{"a.danmaku.ass"});
}

}  // namespace
}  // namespace velmo
