// The page's folder and file actions (Api) against the real open action and the
// recording test handler.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "desktop_config.hpp"
#include "open_test_support.hpp"
#include "shell/api.hpp"
#include "window/desktop_services.hpp"

namespace velmo::testing {
namespace {
namespace fs = std::filesystem;

// Runs the actions through the Desktop from make_desktop(), so a test learns what was opened from
// the records the launched handler leaves behind. The members build on each other in declaration
// order: default_out_ needs work_, and api_ needs default_out_.
class ApiActions : public ::testing::Test {
 protected:
  // Every test of the process shares one launches folder, so a record left by an earlier test
  // would be counted as this one's.
  void SetUp() override { clear_launches(desktop_config_root()); }

  static StartupSettings settings_with_default_out(const fs::path& folder) {
    StartupSettings settings;
    settings.default_out = folder.string();
    return settings;
  }

  // Waits for exactly one launch and answers its arguments.
  static Launch only_launch() {
    // The wait goes on for its settle time after the first record, so a second, unwanted launch is
    // returned too and fails the size check. With no launch at all the list comes back empty once
    // the limit has passed.
    auto launches = wait_for_launches(desktop_config_root(), 1);
    if (launches.size() != 1) {
      // ADD_FAILURE because the ASSERT macros return without a value and fit only void functions.
      // The empty Launch that follows also fails the caller's comparison.
      ADD_FAILURE() << launches.size() << " launches instead of one";
      return {};
    }
    return launches[0];
  }

  fs::path work_ = fresh_work_folder();
  // Not created beforehand: the actions that need it must create it, parents included.
  fs::path default_out_ = work_ / "桌面 desktop" / "Velmo下载";
  Api api_{settings_with_default_out(default_out_), std::make_shared<ReportChannel>(), make_desktop()};
};

TEST_F(ApiActions, GetDefaultPathIsDefaultOutOnEveryCall) {
  EXPECT_EQ(api_.desktop().default_path(), default_out_.string());
  EXPECT_EQ(api_.desktop().default_path(), api_.desktop().default_path());
  // Asking for the path must leave the disk alone; only opening creates the folder.
  EXPECT_FALSE(fs::exists(default_out_));
}

struct FolderText {
  const char* label;
  const char* before;  // text around the folder path
  const char* folder;  // relative to the test's work folder
  const char* after;
};

// GoogleTest prints parameters with this operator, so a failure shows the label instead of the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FolderText& item) { return out << item.label; }

class ApiOpenFolder : public ApiActions, public ::testing::WithParamInterface<FolderText> {};

// The folder does not exist when the call is made, so finding a directory afterwards proves that
// the action created it.
TEST_P(ApiOpenFolder, OpensTrimmedFolderCreatingItFirst) {
  fs::path folder = work_ / GetParam().folder;
  api_.desktop().open_folder(GetParam().before + folder.string() + GetParam().after);

  EXPECT_TRUE(fs::is_directory(folder));
  // A Launch with one element also proves that blanks and quotes in the path did not split it into
  // several arguments.
  EXPECT_EQ(only_launch(), Launch{folder.string()});
  // The default folder must stay missing: text that names a folder may not fall back to it.
  EXPECT_FALSE(fs::exists(default_out_));
}

// In "unicode_white_space" three wide or no-break blanks stand before the path and three
// separators or control characters after it. All six go, while the blank inside "全角 空格" stays.
// Labels become test names, so they hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ApiOpenFolder,
                         ::testing::Values(FolderText{"bare", "", "plain", ""},
                                           FolderText{"ascii_white_space", " \t\r\n", "tabbed", "\n\t  "},
                                           FolderText{"unicode_white_space", "\u3000\u00a0\u2003", "全角 空格",
                                                      "\u2029\u0085\u001f"},
                                           FolderText{"missing_parents", " ", "new/deeper/deepest", " "},
                                           FolderText{"quotes_and_dash", "", "-it's \"x\"", ""},
                                           // Zero-width space and BOM are not white space: trimming stops at them.
                                           FolderText{"zero_width_kept", " ", "named\u200b\ufeff", " "}),
                         [](const auto& info) { return std::string(info.param.label); });

struct BlankText {
  const char* label;
  const char* text;
};

std::ostream& operator<<(std::ostream& out, const BlankText& item) { return out << item.label; }

class ApiOpenFolderBlank : public ApiActions, public ::testing::WithParamInterface<BlankText> {};

// Text that trims to nothing counts as no folder given. default_out_ and its parent are both
// missing at the start, so this covers creating the parents too.
TEST_P(ApiOpenFolderBlank, CreatesAndOpensDefaultOut) {
  api_.desktop().open_folder(GetParam().text);

  EXPECT_TRUE(fs::is_directory(default_out_));
  EXPECT_EQ(only_launch(), Launch{default_out_.string()});
}

INSTANTIATE_TEST_SUITE_P(Texts, ApiOpenFolderBlank,
                         ::testing::Values(BlankText{"empty", ""}, BlankText{"blanks", "   "},
                                           BlankText{"unicode_white_space", "\t\u3000\r\n\u00a0"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ApiActions, OpenFolderWithoutArgumentOpensDefaultOut) {
  api_.desktop().open_folder();
  EXPECT_EQ(only_launch(), Launch{default_out_.string()});
}

// Here the folder is already there, so the creating step must accept an existing directory instead
// of failing.
TEST_F(ApiActions, OpenFolderOfExistingDefaultOutOpensIt) {
  fs::create_directories(default_out_);
  api_.desktop().open_folder(" ");
  EXPECT_EQ(only_launch(), Launch{default_out_.string()});
}

TEST_F(ApiActions, OpenFolderThatCannotBeCreatedThrowsAndLaunchesNothing) {
  // A regular file stands where the parent folder would have to be, so creating "below" cannot
  // succeed.
  make_file(work_ / "a file");
  EXPECT_THROW(api_.desktop().open_folder((work_ / "a file" / "below").string()), std::exception);
  // The wait runs to its full limit when nothing arrives. 500 ms plus the 300 ms settle time keeps
  // this test under a second, where the default limit would take over ten.
  EXPECT_TRUE(wait_for_launches(desktop_config_root(), 1, std::chrono::milliseconds(500)).empty());
}

struct ExistingPath {
  const char* label;
  const char* name;
  bool folder;
};

std::ostream& operator<<(std::ostream& out, const ExistingPath& item) { return out << item.label; }

class ApiOpenFile : public ApiActions, public ::testing::WithParamInterface<ExistingPath> {};

// The path must exist before the call, because open_file creates nothing and ignores a missing
// path. Folders reach the handler through inode/directory, files through the *.velmotest pattern.
TEST_P(ApiOpenFile, OpensExistingPathUntrimmed) {
  fs::path target = work_ / GetParam().name;
  if (GetParam().folder) {
    fs::create_directories(target);
  } else {
    make_file(target);
  }

  api_.desktop().open_file(target.string());

  EXPECT_EQ(only_launch(), Launch{target.string()});
}

INSTANTIATE_TEST_SUITE_P(Paths, ApiOpenFile,
                         ::testing::Values(ExistingPath{"file_chinese", "下载的 视频.velmotest", false},
                                           ExistingPath{"file_quotes", "\"it's\".velmotest", false},
                                           ExistingPath{"file_leading_dash", "-rf.velmotest", false},
                                           ExistingPath{"folder", "a folder", true},
                                           // The trailing blank is part of the name and is kept.
                                           ExistingPath{"folder_trailing_blank", "trailing ", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ApiActions, OpenFileDoesNothingForEmptyOrMissingPaths) {
  // Made and then removed, so the path is well formed and only its absence can stop the launch.
  fs::path deleted = work_ / "deleted.velmotest";
  make_file(deleted);
  fs::remove(deleted);
  fs::path existing = work_ / "existing.velmotest";
  make_file(existing);

  EXPECT_NO_THROW(api_.desktop().open_file(""));
  EXPECT_NO_THROW(api_.desktop().open_file(deleted.string()));
  // Untrimmed: with a blank in front it names nothing that exists.
  EXPECT_NO_THROW(api_.desktop().open_file(" " + existing.string()));
  // One real launch afterwards, so that a stray one from above would have arrived too.
  api_.desktop().open_file(existing.string());

  auto launches = wait_for_launches(desktop_config_root(), 1);
  // Comparing the whole list fails on a stray launch whether it was recorded before or after the
  // real one.
  EXPECT_EQ(launches, std::vector<Launch>{Launch{existing.string()}});
}

// The MIME database knows *.velmonone, but no desktop file claims its type, so the lookup ends
// without an application.
TEST_F(ApiActions, OpenFileOfTypeWithoutHandlerThrows) {
  fs::path file = work_ / "data.velmonone";
  make_file(file);
  // EXPECT_THROW cannot look at the message, so the exception is caught by hand. The expected text
  // is GIO's own.
  try {
    api_.desktop().open_file(file.string());
    ADD_FAILURE() << "openFile did not throw";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "No application is registered as handling this file");
  }
}

}  // namespace
}  // namespace velmo::testing
