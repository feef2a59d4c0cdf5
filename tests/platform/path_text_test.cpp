// UTF-8 text to paths and back: names reach the file system as the text says, and
// listed names come back as the same text.

#include "platform/path_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/platform_expectations.hpp"
#include "support/temp_folder.hpp"

namespace velmo::platform {
namespace {

namespace fs = std::filesystem;
using testing::kOnWindows;

const std::vector<std::string> kNames = {
    "plain.txt", "Velmo下载", "视频 标题｜第1集.mp4", "😀 emoji.mp3", "Ελληνικά ΣΑΣ", "naïve café", "%(title)s"};

TEST(PathText, NamesRoundTripThroughTheFileSystem) {
  testing::TempFolder folder;
  for (const std::string& name : kNames) {
    const fs::path path = path_from_utf8(path_to_utf8(folder.path()) + testing::kSeparator + name);
    std::ofstream(path) << name;
    EXPECT_TRUE(fs::is_regular_file(path)) << name;
  }
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    listed.push_back(path_to_utf8(entry.path().filename()));
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = kNames;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST(PathText, CodeUnitsAreTheTextsCodePoints) {
  const fs::path path = path_from_utf8("下载/😀");
  // UTF-16 code units on Windows, the UTF-8 bytes on Linux.
  EXPECT_EQ(path.native().size(), kOnWindows ? 5u : 11u);
  EXPECT_TRUE(path.u16string() == u"下载/😀");
  EXPECT_EQ(path_to_utf8(path), "下载/😀");
  EXPECT_EQ(path_to_utf8(path.filename()), "😀");
  EXPECT_TRUE(path_from_utf8("").empty());
  EXPECT_EQ(path_to_utf8(fs::path()), "");
}

TEST(PathText, TextThatIsNotUtf8NeitherThrowsNorVanishes) {
  const std::string ill_formed = "a\xff\xe4\xb8z";
  const std::string back = path_to_utf8(path_from_utf8(ill_formed));
  // Linux paths are bytes and keep them; Windows paths are UTF-16 and mark them.
  if (kOnWindows) {
    EXPECT_TRUE(back.starts_with("a\xef\xbf\xbd") && back.ends_with("\xef\xbf\xbdz")) << back;
    const fs::path unpaired(fs::path::string_type{L'a', static_cast<fs::path::value_type>(0xD800)});
    EXPECT_EQ(path_to_utf8(unpaired), "a\xef\xbf\xbd");
  } else {
    EXPECT_EQ(back, ill_formed);
  }
}

}  // namespace
}  // namespace velmo::platform
