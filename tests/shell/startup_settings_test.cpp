/*
 * Checks the paths compute_startup_settings derives from the executable's path, PATH, the home
 * folder and the desktop and downloads folders the system records. Each test lays out real files
 * and folders under a temporary root, calls compute(), and compares the resulting text with
 * path(). The settings depend on what is on disk at the time of the call, so tests change the
 * layout and compute again to see which place wins. Covered are development and packaged runs, the
 * searches for yt-dlp and ffmpeg, and the default output folder.
 */
#include "shell/startup_settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/locations.hpp"
#include "platform/path_text.hpp"
#include "support/platform_expectations.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using platform::path_from_utf8;

// PATH's entries joined with this platform's separator.
std::string path_list(const std::vector<std::string>& entries) {
  // The separator goes in once the list has text, so an empty entry between two others leaves two
  // separators side by side, which is how the working folder test writes an empty PATH entry.
  std::string list;
  for (const std::string& entry : entries)
    list += (list.empty() ? "" : std::string(1, platform::path_list_separator())) + entry;
  return list;
}

class StartupSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new folder for each test, so files made by one cannot be found by the searches of another.
    temp_ = std::make_unique<testing::TempFolder>();
    root_ = temp_->path();
    fs::create_directories(root_ / "app");
    fs::create_directories(root_ / "home");
  }
  void TearDown() override { temp_.reset(); }

  // A path under the test's folder as UTF-8 text; "/" in `relative` becomes this
  // platform's separator, as the settings write it.
  std::string path(std::string relative) const {
    std::replace(relative.begin(), relative.end(), '/', testing::kSeparator);
    return platform::path_to_utf8(root_) + testing::kSeparator + relative;
  }
  // Makes the parent folders too, so touching a file under the resource folder also turns the
  // layout into a packaged run.
  void touch(const std::string& relative) const {
    fs::create_directories(path_from_utf8(path(relative)).parent_path());
    std::ofstream(path_from_utf8(path(relative))) << "x";
  }
  // No value means PATH is unset, while "" means it is set but empty. The executable path
  // app/velmo is only a name here; no test creates that file.
  StartupSettings compute(std::optional<std::string> path_variable = std::nullopt) const {
    return compute_startup_settings(
        StartupInputs{path("app/velmo"), std::move(path_variable), path("home"), std::nullopt});
  }

  std::unique_ptr<testing::TempFolder> temp_;
  fs::path root_;
};

TEST_F(StartupSettingsTest, DevelopmentRunUsesTheExecutablesFolderForEverything) {
  touch("app/velmo_icon.ico");
  auto s = compute("");
  EXPECT_EQ(s.here, path("app"));
  EXPECT_EQ(s.base, path("app"));
  EXPECT_EQ(s.app_dir, path("app"));
  EXPECT_EQ(s.history_file, path("app/history.json"));
  EXPECT_EQ(s.settings_file, path("app/settings.json"));
  EXPECT_EQ(s.page_file, path("app/ui.html"));
  EXPECT_EQ(s.app_icon, path("app/velmo_icon.ico"));
  // A missing ffmpeg gives an empty text, whereas a missing yt-dlp falls back to its bare name.
  EXPECT_EQ(s.ffmpeg, "");
  EXPECT_EQ(s.no_window_flag, testing::kNoWindowFlag);
}

TEST_F(StartupSettingsTest, PackagedRunReadsResourcesFromItsFolderAndWritesHistoryBesideTheExecutable) {
  // The presence of this folder is what makes a run packaged: base, page and icon move into it,
  // while app_dir, history and settings stay beside the executable.
  fs::create_directories(root_ / "app" / kResourceFolderName);
  touch("app/velmo_icon.ico");  // beside the executable, not in the resources: not used
  auto s = compute("");
  const std::string resources = path(std::string("app/") + kResourceFolderName);
  EXPECT_EQ(s.base, resources);
  EXPECT_EQ(s.page_file, path(std::string("app/") + kResourceFolderName + "/ui.html"));
  EXPECT_EQ(s.app_icon, "");
  EXPECT_EQ(s.app_dir, path("app"));
  EXPECT_EQ(s.history_file, path("app/history.json"));
  EXPECT_EQ(s.settings_file, path("app/settings.json"));
  touch(std::string("app/") + kResourceFolderName + "/velmo_icon.ico");
  EXPECT_EQ(compute("").app_icon, path(std::string("app/") + kResourceFolderName + "/velmo_icon.ico"));
}

TEST_F(StartupSettingsTest, FfmpegIsLookedForInTheProgramsFoldersOnlyAndMustBeARegularFile) {
  touch("bin/ffmpeg.exe");
  // ffmpeg is not searched for on PATH, so the copy in bin is ignored, unlike a yt-dlp in the same
  // place.
  EXPECT_EQ(compute(path("bin")).ffmpeg, "");
  fs::create_directories(root_ / "app" / "ffmpeg.exe");
  EXPECT_EQ(compute().ffmpeg, "");
  // The folder has to go before touch can create a regular file of the same name.
  fs::remove(root_ / "app" / "ffmpeg.exe");
  touch("app/ffmpeg.exe");
  EXPECT_EQ(compute().ffmpeg, path("app/ffmpeg.exe"));
  fs::create_directories(root_ / "app" / kResourceFolderName);
  touch(std::string("app/") + kResourceFolderName + "/ffmpeg.exe");
  EXPECT_EQ(compute().ffmpeg, path(std::string("app/") + kResourceFolderName + "/ffmpeg.exe"));
}

TEST_F(StartupSettingsTest, YtDlpSearchOrder) {
  EXPECT_EQ(compute(path_list({path("a"), path("b")})).ytdlp, "yt-dlp");
  touch("b/yt-dlp");
  EXPECT_EQ(compute(path_list({path("a"), path("b")})).ytdlp, path("b/yt-dlp"));
  // Within one folder the .exe name is preferred, on every platform, over the plain name touched
  // before.
  touch("b/yt-dlp.exe");
  EXPECT_EQ(compute(path_list({path("a"), path("b")})).ytdlp, path("b/yt-dlp.exe"));
  fs::create_directories(root_ / "a" / "yt-dlp");  // a folder of that name is passed over
  EXPECT_EQ(compute(path_list({path("a"), path("b")})).ytdlp, path("b/yt-dlp.exe"));
  touch("app/yt-dlp.exe");
  EXPECT_EQ(compute(path_list({path("a"), path("b")})).ytdlp, path("app/yt-dlp.exe"));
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
  // The program's folders come before PATH, whichever name is found there: app/yt-dlp beats
  // bin/yt-dlp.exe. Between the program's two folders the name decides first, so app/yt-dlp.exe
  // beats a plain yt-dlp in the resource folder; with equal names the resource folder wins. The
  // placeholder row has a resource folder without tools, and the search goes on to app.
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
    // Removing app takes the resource folder with it, so a row is a packaged run only if it lists
    // a file under R.
    fs::remove_all(root_ / "app");
    fs::remove_all(root_ / "bin");
    fs::create_directories(root_ / "app");
    for (const auto& file : c.files) touch(file);
    std::string trace;
    for (const auto& file : c.files) trace += file + " ";
    SCOPED_TRACE(trace);
    auto s = compute(path("bin"));
    // The bare "yt-dlp" is the answer for nothing found and is compared as it stands; the other
    // entries are relative and need the root put in front.
    EXPECT_EQ(s.ytdlp, c.ytdlp == "yt-dlp" ? c.ytdlp : path(c.ytdlp));
    EXPECT_EQ(s.ffmpeg, c.ffmpeg.empty() ? c.ffmpeg : path(c.ffmpeg));
  }
  // A folder bearing a tool's name is passed over.
  fs::remove_all(root_ / "app");
  fs::remove_all(root_ / "bin");
  fs::create_directories(root_ / "app" / "yt-dlp");
  fs::create_directories(root_ / "app" / "ffmpeg");
  touch("bin/yt-dlp");
  EXPECT_EQ(compute(path("bin")).ytdlp, path("bin/yt-dlp"));
  EXPECT_EQ(compute(path("bin")).ffmpeg, "");
}

TEST_F(StartupSettingsTest, EmptyOrUnsetPathLooksInTheWorkingFolder) {
  // The working folder belongs to the whole process, so it is put back at the end, before TearDown
  // deletes the folder it points into. The checks in between are EXPECTs, which carry on after a
  // failure; an ASSERT would return early and skip the restore.
  auto previous = fs::current_path();
  fs::create_directories(root_ / "cwd");
  fs::current_path(root_ / "cwd");
  std::ofstream("yt-dlp") << "x";
  EXPECT_EQ(compute(std::nullopt).ytdlp, "yt-dlp");
  EXPECT_EQ(compute(path_list({path("none"), "", path("none2")})).ytdlp, "yt-dlp");
  // The bare "yt-dlp" is also the answer when nothing is found, so it is the .exe name that shows
  // the working folder was really searched.
  fs::remove("yt-dlp");
  std::ofstream("yt-dlp.exe") << "x";
  EXPECT_EQ(compute(std::nullopt).ytdlp, "yt-dlp.exe");
  fs::current_path(previous);
}

TEST_F(StartupSettingsTest, DefaultFolderIsOnTheDesktopElseInDownloads) {
  EXPECT_EQ(compute().default_out, path("home/Downloads/Velmo下载"));
  // Working out the default folder only names it; nothing is created on disk, not even when
  // Downloads is missing.
  EXPECT_FALSE(fs::exists(root_ / "home" / "Downloads"));
  fs::create_directories(root_ / "home" / "Desktop");
  EXPECT_EQ(compute().default_out, path("home/Desktop/Velmo下载"));
}

TEST_F(StartupSettingsTest, DesktopAndDownloadsThatTheSystemRecordsElsewhereAreUsed) {
  fs::create_directories(root_ / "home" / "Desktop");
  // The last two values are the recorded desktop and downloads folders. Neither exists yet: a
  // desktop must exist to be chosen, while downloads is the fallback and is used without that
  // condition.
  StartupInputs inputs{path("app/velmo"), "", path("home"), std::nullopt, path("moved/桌面"), path("moved/下载")};
  // The home folder's own Desktop does not count once the system names another.
  EXPECT_EQ(compute_startup_settings(inputs).default_out, path("moved/下载/Velmo下载"));
  fs::create_directories(platform::path_from_utf8(path("moved/桌面")));
  EXPECT_EQ(compute_startup_settings(inputs).default_out, path("moved/桌面/Velmo下载"));
}

}  // namespace
}  // namespace velmo
