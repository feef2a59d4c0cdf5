// A new file placed in a folder: whole under its own name or not there at all, and
// never a leftover of its own beside it.

#include "platform/exclusive_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.hpp"

namespace velmo::platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExclusiveFile, TheContentTakesTheNameWholeAndReplacesAnOlderFile) {
  testing::TempFolder folder;
  const fs::path target = folder / "v.danmaku.ass";
  const std::string large(3u << 20, 'a');
  for (const std::string& content : {std::string("first\n"), std::string(), large}) {
    ASSERT_EQ(place_new_file(target, content), NewFileFailure::none);
    EXPECT_EQ(read(target), content);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"v.danmaku.ass"});
  }
}

TEST(ExclusiveFile, AFailureNamesItsStepAndLeavesNothingNew) {
  testing::TempFolder folder;
  EXPECT_EQ(place_new_file(folder / "missing" / "v.ass", "x"), NewFileFailure::not_created);
  // A folder at the name cannot be replaced by a file.
  fs::create_directory(folder / "v.ass");
  std::ofstream(folder / "v.ass" / "inside", std::ios::binary) << "kept";
  EXPECT_EQ(place_new_file(folder / "v.ass", "x"), NewFileFailure::not_renamed);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"v.ass"});
  EXPECT_EQ(read(folder / "v.ass" / "inside"), "kept");
}

TEST(ExclusiveFile, PlacementsAtOnceInOneFolderEachLeaveTheirOwnFile) {
  testing::TempFolder folder;
  std::vector<std::thread> writers;
  for (int index = 0; index < 8; ++index) {
    writers.emplace_back([&folder, index] {
      for (int round = 0; round < 20; ++round) {
        const std::string name = std::to_string(index);
        EXPECT_EQ(place_new_file(folder / name, name + "-" + std::to_string(round)), NewFileFailure::none);
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(names_in(folder.path()).size(), 8u);
  for (int index = 0; index < 8; ++index)
    EXPECT_EQ(read(folder / std::to_string(index)), std::to_string(index) + "-19");
}

}  // namespace
}  // namespace velmo::platform
