// Telling a file from a new file of the same name, on every platform.

#include "platform/file_identity.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/path_text.hpp"
#include "support/temp_folder.hpp"

namespace velmo::platform {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const char* text) { std::ofstream(file, std::ios::binary) << text; }

TEST(FileIdentity, FollowsTheFileNotTheName) {
  testing::TempFolder folder;
  const fs::path first = folder.path() / path_from_utf8("视频 1.mp4");
  const fs::path second = folder.path() / path_from_utf8("视频 2.mp4");
  EXPECT_EQ(file_identity(first), std::nullopt);
  write(first, "a");
  write(second, "b");
  const auto identity = file_identity(first);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(file_identity(first), identity);
  EXPECT_NE(file_identity(second), identity);

  // Renamed, the file keeps its identity; the name's new file has another.
  fs::rename(first, folder.path() / "moved.mp4");
  EXPECT_EQ(file_identity(folder.path() / "moved.mp4"), identity);
  const auto newcomer = file_identity(second);
  fs::rename(second, first);
  EXPECT_EQ(file_identity(first), newcomer);
  EXPECT_NE(file_identity(first), identity);
}

TEST(FileIdentity, AFolderHasOneToo) {
  testing::TempFolder folder;
  fs::create_directory(folder / "sub");
  EXPECT_TRUE(file_identity(folder / "sub").has_value());
  EXPECT_NE(file_identity(folder / "sub"), file_identity(folder.path()));
}

}  // namespace
}  // namespace velmo::platform
