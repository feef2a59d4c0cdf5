#include "shell/startup_settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace velmo {
namespace {

namespace fs = std::filesystem;

class StartupSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmo_startup_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "app");
    fs::create_directories(root_ / "home");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string path(const std::string& relative) const { return (root_ / relative).string(); }
  void touch(const std::string& relative) const {
    fs::create_directories(fs::path(path(relative)).parent_path());
    std::ofstream(path(relative)) << "x";
  }
  StartupSettings compute(std::optional<std::string> path_variable = std::nullopt) const {
    return compute_startup_settings(
        StartupInputs{path("app/velmo"), std::move(path_variable), path("home"), std::nullopt});
  }

  fs::path root_;
};

TEST_F(StartupSettingsTest, DevelopmentRunUsesTheExecutablesFolderForEverything) {
  touch("app/velmo_icon.ico");
  auto s = compute("");
  EXPECT_EQ(s.HERE, path("app"));
  EXPECT_EQ(s.BASE, path("app"));
  EXPECT_EQ(s.APP_DIR, path("app"));
  EXPECT_EQ(s.HISTORY_FILE, path("app/history.json"));
  EXPECT_EQ(s.SETTINGS_FILE, path("app/settings.json"));
  EXPECT_EQ(s.UI, path("app/ui.html"));
  EXPECT_EQ(s.APP_ICON, path("app/velmo_icon.ico"));
  EXPECT_EQ(s.FFMPEG, "");
  EXPECT_EQ(s.NO_WINDOW, 0u);
}

TEST_F(StartupSettingsTest, PackagedRunReadsResourcesFromItsFolderAndWritesHistoryBesideTheExecutable) {
  fs::create_directories(root_ / "app" / kResourceFolderName);
  touch("app/velmo_icon.ico");  // beside the executable, not in the resources: not used
  auto s = compute("");
  const std::string resources = path("app/") + kResourceFolderName;
  EXPECT_EQ(s.BASE, resources);
  EXPECT_EQ(s.UI, resources + "/ui.html");
  EXPECT_EQ(s.APP_ICON, "");
  EXPECT_EQ(s.APP_DIR, path("app"));
  EXPECT_EQ(s.HISTORY_FILE, path("app/history.json"));
  EXPECT_EQ(s.SETTINGS_FILE, path("app/settings.json"));
  touch(std::string("app/") + kResourceFolderName + "/velmo_icon.ico");
  EXPECT_EQ(compute("").APP_ICON, resources + "/velmo_icon.ico");
}

TEST_F(StartupSettingsTest, FfmpegIsLookedForInTheProgramsFoldersOnlyAndMustBeARegularFile) {
  touch("bin/ffmpeg.exe");
  EXPECT_EQ(compute(path("bin")).FFMPEG, "");
  fs::create_directories(root_ / "app" / "ffmpeg.exe");
  EXPECT_EQ(compute().FFMPEG, "");
  fs::remove(root_ / "app" / "ffmpeg.exe");
  touch("app/ffmpeg.exe");
  EXPECT_EQ(compute().FFMPEG, path("app/ffmpeg.exe"));
  fs::create_directories(root_ / "app" / kResourceFolderName);
  touch(std::string("app/") + kResourceFolderName + "/ffmpeg.exe");
  EXPECT_EQ(compute().FFMPEG, path("app/") + kResourceFolderName + "/ffmpeg.exe");
}

TEST_F(StartupSettingsTest, YtDlpSearchOrder) {
  EXPECT_EQ(compute(path("a") + ":" + path("b")).YTDLP, "yt-dlp");
  touch("b/yt-dlp");
  EXPECT_EQ(compute(path("a") + ":" + path("b")).YTDLP, path("b/yt-dlp"));
  touch("b/yt-dlp.exe");
  EXPECT_EQ(compute(path("a") + ":" + path("b")).YTDLP, path("b/yt-dlp.exe"));
  fs::create_directories(root_ / "a" / "yt-dlp");  // a folder of that name is passed over
  EXPECT_EQ(compute(path("a") + ":" + path("b")).YTDLP, path("b/yt-dlp.exe"));
  touch("app/yt-dlp.exe");
  EXPECT_EQ(compute(path("a") + ":" + path("b")).YTDLP, path("app/yt-dlp.exe"));
}

// Each row: the files present (relative to the test's root; "R/" is the resource folder of a
// packaged run), and the tool each search finds.
TEST_F(StartupSettingsTest, ToolSearchOrderTable) {
  const std::string R = std::string("app/") + kResourceFolderName + "/";
  struct Case {
    std::vector<std::string> files;
    std::string ytdlp;
    std::string ffmpeg;
  };
  const std::vector<Case> cases = {
      {{}, "yt-dlp", ""},
      {{"bin/yt-dlp", "bin/ffmpeg"}, "bin/yt-dlp", ""},
      {{"app/yt-dlp", "app/ffmpeg", "bin/yt-dlp.exe"}, "app/yt-dlp", "app/ffmpeg"},
      {{"app/yt-dlp", "app/yt-dlp.exe", "app/ffmpeg", "app/ffmpeg.exe"}, "app/yt-dlp.exe", "app/ffmpeg.exe"},
      {{R + "yt-dlp", R + "ffmpeg", "app/yt-dlp", "app/ffmpeg"}, R + "yt-dlp", R + "ffmpeg"},
      {{R + "yt-dlp", R + "ffmpeg", "app/yt-dlp.exe", "app/ffmpeg.exe"}, "app/yt-dlp.exe", "app/ffmpeg.exe"},
      {{R + "yt-dlp", R + "yt-dlp.exe", R + "ffmpeg", R + "ffmpeg.exe"}, R + "yt-dlp.exe", R + "ffmpeg.exe"},
      {{R + "placeholder", "app/yt-dlp", "app/ffmpeg", "bin/yt-dlp.exe"}, "app/yt-dlp", "app/ffmpeg"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_ / "app");
    fs::remove_all(root_ / "bin");
    fs::create_directories(root_ / "app");
    for (const auto& file : c.files) touch(file);
    std::string trace;
    for (const auto& file : c.files) trace += file + " ";
    SCOPED_TRACE(trace);
    auto s = compute(path("bin"));
    EXPECT_EQ(s.YTDLP, c.ytdlp == "yt-dlp" ? c.ytdlp : path(c.ytdlp));
    EXPECT_EQ(s.FFMPEG, c.ffmpeg.empty() ? c.ffmpeg : path(c.ffmpeg));
  }
  // A folder bearing a tool's name is passed over.
  fs::remove_all(root_ / "app");
  fs::remove_all(root_ / "bin");
  fs::create_directories(root_ / "app" / "yt-dlp");
  fs::create_directories(root_ / "app" / "ffmpeg");
  touch("bin/yt-dlp");
  EXPECT_EQ(compute(path("bin")).YTDLP, path("bin/yt-dlp"));
  EXPECT_EQ(compute(path("bin")).FFMPEG, "");
}

TEST_F(StartupSettingsTest, EmptyOrUnsetPathLooksInTheWorkingFolder) {
  auto previous = fs::current_path();
  fs::create_directories(root_ / "cwd");
  fs::current_path(root_ / "cwd");
  std::ofstream("yt-dlp") << "x";
  EXPECT_EQ(compute(std::nullopt).YTDLP, "yt-dlp");
  EXPECT_EQ(compute(path("none") + "::" + path("none2")).YTDLP, "yt-dlp");
  fs::remove("yt-dlp");
  std::ofstream("yt-dlp.exe") << "x";
  EXPECT_EQ(compute(std::nullopt).YTDLP, "yt-dlp.exe");
  fs::current_path(previous);
}

TEST_F(StartupSettingsTest, DefaultFolderIsOnTheDesktopElseInDownloads) {
  EXPECT_EQ(compute().DEFAULT_OUT, path("home/Downloads/Velmo下载"));
  EXPECT_FALSE(fs::exists(root_ / "home" / "Downloads"));
  fs::create_directories(root_ / "home" / "Desktop");
  EXPECT_EQ(compute().DEFAULT_OUT, path("home/Desktop/Velmo下载"));
}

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
  EXPECT_EQ(s.BASE, at(c.base));
  EXPECT_EQ(s.UI, at(std::string(c.base) + "/ui.html"));
  EXPECT_EQ(s.APP_DIR, expand(c.app_dir));
  EXPECT_EQ(s.HISTORY_FILE, expand(c.app_dir) + "/history.json");
  // Working the settings out never creates the data folder; the first save does.
  if (s.APP_DIR.ends_with("/velmo")) {
    EXPECT_FALSE(fs::exists(s.APP_DIR));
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
  EXPECT_EQ(installed.YTDLP, (root / "home/bin/yt-dlp").string());
  EXPECT_EQ(installed.FFMPEG, "");

  const StartupSettings development = compute_startup_settings(
      StartupInputs{(root / "dev/velmo").string(), path_variable, (root / "home").string(), std::nullopt});
  EXPECT_EQ(development.YTDLP, (root / "dev/yt-dlp").string());
  EXPECT_EQ(development.FFMPEG, (root / "dev/ffmpeg").string());
  fs::remove_all(root);
}

}  // namespace
}  // namespace velmo
