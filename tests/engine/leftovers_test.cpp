// What a cancelled job takes away from its folder, with names beyond ASCII, on every
// platform.

#include "engine/leftovers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "support/platform_expectations.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using platform::path_from_utf8;
using platform::path_to_utf8;

void touch(const fs::path& folder, const std::string& name) {
  std::ofstream(folder / path_from_utf8(name), std::ios::binary) << "x";
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(path_to_utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Leftovers, TheJobsOwnFilesGoOthersStay) {
  testing::TempFolder temp;
  const fs::path& folder = temp.path();
  const std::string folder_text = path_to_utf8(folder) + testing::kSeparator;
  touch(folder, "其他.mp4");
  touch(folder, "视频.mp4.ytdl");
  touch(folder, "视频.f137.mp4.part");
  const FolderSnapshot before = FolderSnapshot::take(folder);

  for (const char* name : {"视频.mp4", "视频.mp4.part", "视频.mp4.part-Frag3", "视频.temp.mp4", "视频.f137.mp4.part",
                           "无关.mp4", "别人.mp4.part"})
    touch(folder, name);
  // Replaced by a new file of its name since the snapshot, so no longer the one that was there.
  // The new file exists before the old one goes, so it cannot take over the old one's identity.
  touch(folder, "new");
  fs::remove(folder / path_from_utf8("视频.f137.mp4.part"));
  fs::rename(folder / "new", folder / path_from_utf8("视频.f137.mp4.part"));

  const auto removed = remove_leftovers(folder, {folder_text + "视频.mp4", folder_text + "视频.f137.mp4"}, before,
                                        {folder_text + "别人.mp4"});
  EXPECT_EQ(removed.size(), 5u);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"其他.mp4", "别人.mp4.part", "无关.mp4", "视频.mp4.ytdl"}));
}

TEST(Leftovers, FilesNamedOutsideTheFolderAreLeftAlone) {
  testing::TempFolder temp;
  fs::create_directory(temp / "job");
  fs::create_directory(temp / "elsewhere");
  touch(temp / "elsewhere", "视频.mp4.part");
  const FolderSnapshot before = FolderSnapshot::take(temp / "job");
  const std::string elsewhere = path_to_utf8(temp / "elsewhere") + testing::kSeparator + "视频.mp4";
  EXPECT_TRUE(remove_leftovers(temp / "job", {elsewhere}, before, {}).empty());
  EXPECT_EQ(names_in(temp / "elsewhere"), std::vector<std::string>{"视频.mp4.part"});
}

}  // namespace
}  // namespace velmo
