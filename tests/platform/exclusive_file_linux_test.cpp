// Links planted in a folder others may write: placing a file there never writes
// through one, whatever name it has.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/exclusive_file.hpp"
#include "platform/folder_link.hpp"
#include "support/temp_folder.hpp"

namespace velmo::platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ExclusiveFileLinux, ALinkAtTheNameIsReplacedAndItsTargetKept) {
  testing::TempFolder shared;
  testing::TempFolder elsewhere;
  const fs::path victim = elsewhere / "victim";
  std::ofstream(victim, std::ios::binary) << "precious";
  // To a file, to a name that is not there yet (the write would create it), to itself.
  const struct {
    const char* name;
    fs::path points_to;
  } cases[] = {{"to-file", victim}, {"to-missing", elsewhere / "created"}, {"loop", shared / "loop"}};
  for (const auto& planted : cases) {
    const fs::path target = shared / planted.name;
    fs::create_symlink(planted.points_to, target);
    ASSERT_EQ(place_new_file(target, "new"), NewFileFailure::none) << planted.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << planted.name;
    EXPECT_EQ(read(target), "new") << planted.name;
  }
  EXPECT_EQ(read(victim), "precious");
  EXPECT_FALSE(fs::exists(elsewhere / "created"));
}

TEST(ExclusiveFileLinux, TheNewFileTakesTheUmasksModeLikeAnyNewFile) {
  testing::TempFolder folder;
  const mode_t old_mask = ::umask(022);
  const NewFileFailure placed = place_new_file(folder / "v.ass", "x");
  ::umask(old_mask);
  ASSERT_EQ(placed, NewFileFailure::none);
  struct stat facts {};
  ASSERT_EQ(::lstat((folder / "v.ass").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0644u);
}

TEST(FolderLinkLinux, OnlyALinkItselfIsALink) {
  testing::TempFolder folder;
  fs::create_directory(folder / "real");
  std::ofstream(folder / "file", std::ios::binary) << "x";
  fs::create_directory_symlink(folder / "real", folder / "to-folder");
  fs::create_symlink(folder / "file", folder / "to-file");
  fs::create_symlink(folder / "nothing", folder / "dangling");
  fs::create_directory_symlink(folder / "real", folder / "real" / "inner");
  const struct {
    const char* name;
    bool link;
  } cases[] = {{"real", false},   {"file", false},    {"missing", false},  {"to-folder", true},
               {"to-file", true}, {"dangling", true}, {"real/inner", true}};
  for (const auto& entry : cases) EXPECT_EQ(is_link(folder / entry.name), entry.link) << entry.name;
  EXPECT_NE(linked_folder_refusal(folder / "to-folder").find((folder / "to-folder").string()), std::string::npos);
}

}  // namespace
}  // namespace velmo::platform
