// Where an installed program (<prefix>/bin with its page in <prefix>/share/velmo,
// the Debian package's layout) reads its page, keeps its files and finds its tools,
// next to the development and bundle layouts it must not be confused with.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shell/startup_settings.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Where a run reads its page and keeps its files, by how it was laid out on disk.
struct DataLocationCase {
  const char* name;
  std::vector<const char*> files;  // relative to the test's root; "x/" makes a folder
  const char* executable;
  std::optional<std::string> xdg_data_home;  // "@" stands for the test's root
  const char* base;
  const char* app_dir;
};

void PrintTo(const DataLocationCase& c, std::ostream* out) { *out << c.name; }

class DataLocation : public ::testing::TestWithParam<DataLocationCase> {};

TEST_P(DataLocation, FollowsTheLayout) {
  const DataLocationCase& c = GetParam();
  const fs::path root = fs::temp_directory_path() / ("velmo_location_" + std::to_string(::getpid()) + "_" + c.name);
  fs::remove_all(root);
  const auto at = [&](const std::string& relative) { return (root / relative).string(); };
  const auto expand = [&](const std::string& text) {
    return text.starts_with("@") ? root.string() + text.substr(1) : text;
  };
  for (std::string file : c.files) {
    if (file.ends_with("/")) {
      fs::create_directories(at(file));
    } else {
      fs::create_directories(fs::path(at(file)).parent_path());
      std::ofstream(at(file)) << "x";
    }
  }
  std::optional<std::string> xdg = c.xdg_data_home ? std::optional(expand(*c.xdg_data_home)) : std::nullopt;

  const StartupSettings s = compute_startup_settings(StartupInputs{at(c.executable), "", at("home"), xdg});
  EXPECT_EQ(s.base, at(c.base));
  EXPECT_EQ(s.page_file, at(std::string(c.base) + "/ui.html"));
  EXPECT_EQ(s.app_dir, expand(c.app_dir));
  EXPECT_EQ(s.history_file, expand(c.app_dir) + "/history.json");
  // Working the settings out never creates the data folder; the first save does.
  if (s.app_dir.ends_with("/velmo")) {
    EXPECT_FALSE(fs::exists(s.app_dir));
  }
  fs::remove_all(root);
}

const DataLocationCase kDataLocationCases[] = {
    {"development", {"build/ui.html"}, "build/velmo", std::nullopt, "build", "@/build"},
    {"development_in_a_bin_folder", {"bin/ui.html"}, "bin/velmo", std::nullopt, "bin", "@/bin"},
    {"bundle", {"b/velmo-resources/ui.html"}, "b/velmo", "@/data", "b/velmo-resources", "@/b"},
    {"bundle_in_a_bin_folder_beside_an_installed_page",
     {"usr/bin/velmo-resources/ui.html", "usr/share/velmo/ui.html"},
     "usr/bin/velmo",
     std::nullopt,
     "usr/bin/velmo-resources",
     "@/usr/bin"},
    {"installed",
     {"usr/share/velmo/ui.html"},
     "usr/bin/velmo",
     std::nullopt,
     "usr/share/velmo",
     "@/home/.local/share/velmo"},
    {"installed_with_xdg_data_home",
     {"usr/share/velmo/ui.html"},
     "usr/bin/velmo",
     "@/data",
     "usr/share/velmo",
     "@/data/velmo"},
    {"installed_with_relative_xdg_data_home_ignored",
     {"usr/share/velmo/ui.html"},
     "usr/bin/velmo",
     "data",
     "usr/share/velmo",
     "@/home/.local/share/velmo"},
    {"installed_with_empty_xdg_data_home_ignored",
     {"usr/share/velmo/ui.html"},
     "usr/bin/velmo",
     "",
     "usr/share/velmo",
     "@/home/.local/share/velmo"},
    {"share_folder_without_the_page_is_not_an_install",
     {"usr/share/velmo/"},
     "usr/bin/velmo",
     "@/data",
     "usr/bin",
     "@/usr/bin"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, DataLocation, ::testing::ValuesIn(kDataLocationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An installed program sits in a system bin folder beside the distribution's own
// yt-dlp and ffmpeg: the user's PATH decides there, as it would for a shell; a
// bundle's or a build's own bare-named tools still come first.
TEST(InstalledToolSearch, BareNamesBesideAnInstalledProgramAreLeftToPath) {
  const fs::path root = fs::temp_directory_path() / ("velmo_installed_tools_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const auto touch = [&](const std::string& relative) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << "x";
  };
  for (const char* file :
       {"usr/share/velmo/ui.html", "usr/bin/yt-dlp", "usr/bin/ffmpeg", "home/bin/yt-dlp", "dev/yt-dlp", "dev/ffmpeg"})
    touch(file);
  const std::string path_variable = (root / "home/bin").string() + ":" + (root / "usr/bin").string();

  const StartupSettings installed = compute_startup_settings(
      StartupInputs{(root / "usr/bin/velmo").string(), path_variable, (root / "home").string(), std::nullopt});
  EXPECT_EQ(installed.ytdlp, (root / "home/bin/yt-dlp").string());
  EXPECT_EQ(installed.ffmpeg, "");

  const StartupSettings development = compute_startup_settings(
      StartupInputs{(root / "dev/velmo").string(), path_variable, (root / "home").string(), std::nullopt});
  EXPECT_EQ(development.ytdlp, (root / "dev/yt-dlp").string());
  EXPECT_EQ(development.ffmpeg, (root / "dev/ffmpeg").string());
  fs::remove_all(root);
}

}  // namespace
}  // namespace velmo
