/*
 * Checks which yt-dlp build Windows asks for and how it describes the system, then whether
 * flushing a folder tree succeeds and a missing folder is reported.
 */
#include "platform/ytdlp_builds.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace velmo::platform {
namespace {

// yt-dlp's update locks match its name for the build and Python's name for the system.
TEST(YtdlpBuilds, WindowsKeepsTheFolderBuildAndNamesTheSystemAsPythonDoes) {
  const auto support = ytdlp_build_support();
  EXPECT_TRUE(support.keeps_own_copy);
  EXPECT_FALSE(support.runs_zipapp);
  EXPECT_EQ(support.self_contained_program, "yt-dlp.exe");
  // Asset and variant have to agree as a pair, so an ARM archive with the x64 variant name fails.
  EXPECT_TRUE(
      (support.self_contained_asset == "yt-dlp_win.zip" && support.self_contained_variant == "win_dir") ||
      (support.self_contained_asset == "yt-dlp_win_arm64.zip" && support.self_contained_variant == "win_arm64_dir"))
      << support.self_contained_asset << " " << support.self_contained_variant;
  // The whole text must match: "Windows-10-10.0.19045-SP0" passes, and so does a server name such
  // as "2012ServerR2" in the second place.
  EXPECT_TRUE(std::regex_match(support.system_description,
                               std::regex(R"(Windows-(10|11|7|8|8\.1|Vista|20\d\dServer(R2)?)-\d+\.\d+\.\d+-SP\d+)")))
      << support.system_description;
}

TEST(YtdlpBuilds, FlushingAFolderReachesEveryFileAndFailsForAMissingOne) {
  // The name is fixed, so whatever an earlier run left is removed first.
  const auto folder = std::filesystem::temp_directory_path() / "velmo-flush-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "_internal" / "deep");
  for (const auto* name : {"yt-dlp.exe", "_internal/a.dll", "_internal/deep/b.pyd"})
    std::ofstream(folder / name) << name;
  EXPECT_TRUE(flush_file_system(folder));
  EXPECT_FALSE(flush_file_system(folder / "missing"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmo::platform
