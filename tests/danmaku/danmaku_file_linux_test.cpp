// The ASS file in a download folder someone else can write to: links planted at any
// name the program might write through are never followed.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/video_extras.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

const std::string kXml = R"(<?xml version="1.0"?><i><d p="1.5,1,25,16777215,0,0,u,1">弹幕</d></i>)";

TEST(DanmakuFileLinux, PlantedLinksLeaveTheirTargetsAndTheAssIsWritten) {
  testing::TempFolder downloads;
  testing::TempFolder elsewhere;
  const fs::path video = downloads / "v.mp4";
  write(video, "x");
  // Every name a temporary of the ASS could be guessed to have, and the ASS's own.
  std::vector<std::string> planted{"v.danmaku.ass", "v.danmaku.ass.tmp", ".v.danmaku.ass.tmp", "v.danmaku.ass~"};
  for (int made = 0; made <= 64; ++made) planted.push_back(".velmo-danmaku-" + std::to_string(made) + ".tmp");
  for (std::size_t index = 0; index < planted.size(); ++index) {
    const fs::path victim = elsewhere / std::to_string(index);
    // Half point at files there are, half at names the write would create.
    if (index % 2 == 0) write(victim, "precious");
    fs::create_symlink(victim, downloads / planted[index]);
  }
  const DownloadExtras extras{.danmaku = true, .keep_danmaku_xml = true};
  for (int round = 0; round < 3; ++round) {
    write(downloads / "v.danmaku.xml", kXml);
    ASSERT_TRUE(convert_danmaku(video, "1280x720", extras)) << round;
    const fs::path ass = downloads / "v.danmaku.ass";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(ass))) << round;
    EXPECT_NE(read(ass).find("弹幕"), std::string::npos);
  }
  for (std::size_t index = 0; index < planted.size(); ++index) {
    const fs::path victim = elsewhere / std::to_string(index);
    if (index % 2 == 0) {
      EXPECT_EQ(read(victim), "precious") << planted[index];
    } else {
      EXPECT_FALSE(fs::exists(victim)) << planted[index];
    }
  }
  // Only the ASS went from a link to a file; the rest are still the links planted.
  for (std::size_t index = 1; index < planted.size(); ++index) {
    EXPECT_TRUE(fs::is_symlink(downloads / planted[index])) << planted[index];
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(downloads.path())) ++entries;
  EXPECT_EQ(entries, planted.size() + 2) << "the video, the XML, the ASS and the links, no temporary";
}

}  // namespace
}  // namespace velmo
