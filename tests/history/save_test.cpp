// Writing the history file: the exact form, round trips, and failures that must
// leave the old file whole without anything reaching the caller.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "history/history_store.hpp"
#include "history_test_support.hpp"
#include "platform/durable_file.hpp"

namespace velmo::history {
namespace {

namespace fs = std::filesystem;
using platform::may_create_files_in;
using testing::entry_names;
using testing::read_bytes;
using testing::TempFolder;

const std::vector<std::string> kJustTheFile = {"history.json"};

// Runs `body` in a forked child and answers its exit status (-1 when it did not
// exit normally, for example because something escaped the noexcept save).
int exit_status_of_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SaveHistory, WritesTheExactFormAndReadsItBack) {
  const std::vector<Json> values = {
      Json::array(),
      testing::history_items(3, "round trip"),
      Json::object({{"file", "单个.mp4"}, {"n", -9223372036854775807 - 1}, {"f", 1e-05}, {"u", 18446744073709551615u}}),
      Json("C:\\path\twith\x01"
           "controls\x7f"),
  };
  TempFolder folder;
  const fs::path file = folder / "history.json";
  for (const Json& value : values) {
    save_history(file, value);
    EXPECT_EQ(read_bytes(file), format_history(value));
    EXPECT_EQ(load_history(file), value);
    EXPECT_EQ(entry_names(folder.path()), kJustTheFile);
  }
  save_history(file, Json::array());
  EXPECT_EQ(read_bytes(file), "[]");
}

TEST(SaveHistory, ReplacesTheWholeFileAndKeepsItsPermissions) {
  TempFolder folder;
  const fs::path file = folder / "history.json";
  save_history(file, testing::history_items(1000, "long"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  save_history(file, Json::array({"short"}));
  EXPECT_EQ(read_bytes(file), "[\n \"short\"\n]");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SaveHistory, ValueThatCannotBeWrittenLeavesTheOldFile) {
  TempFolder folder;
  const fs::path file = folder / "history.json";
  const Json old_value = testing::history_items(2, "old");
  save_history(file, old_value);
  const std::string old_bytes = read_bytes(file);

  save_history(file, Json::array({"ok", "lone surrogate \xed\xa0\x80"}));
  save_history(file, testing::nested_arrays(100000));
  EXPECT_EQ(read_bytes(file), old_bytes);
  EXPECT_EQ(entry_names(folder.path()), kJustTheFile);
}

TEST(SaveHistory, UnreachableTargetsFailSilently) {
  TempFolder folder;
  testing::write_bytes(folder / "plain file", "x");
  fs::create_directory(folder / "a folder");
  const Json value = testing::history_items(2, "nowhere");

  EXPECT_FALSE(save_history(folder / "plain file" / "history.json", value));
  EXPECT_FALSE(save_history(folder / "plain file" / "deeper" / "history.json", value));
  EXPECT_FALSE(save_history(folder / "a folder", value));

  EXPECT_EQ(entry_names(folder.path()), (std::vector<std::string>{"a folder", "plain file"}));
  EXPECT_TRUE(fs::is_empty(folder / "a folder"));
  EXPECT_EQ(read_bytes(folder / "plain file"), "x");
}

// The user's data folder of an installed program is made by its first save.
TEST(SaveHistory, MissingFoldersAreCreatedForTheOwnerOnly) {
  TempFolder folder;
  const fs::path file = folder / "data" / "velmo" / "history.json";
  const Json value = testing::history_items(2, "first");
  EXPECT_TRUE(may_create_files_in(file.parent_path()));

  ASSERT_TRUE(save_history(file, value));
  EXPECT_EQ(load_history(file), value);
  for (const fs::path& made : {folder / "data", folder / "data" / "velmo"}) {
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
  }
  EXPECT_EQ(entry_names(file.parent_path()), kJustTheFile);
}

// Whether a folder takes new files, as the page is told at start.
TEST(SaveHistory, FolderPermissionsTellWhetherFilesMayBeCreated) {
  TempFolder folder;
  testing::write_bytes(folder / "plain file", "x");
  fs::create_directory(folder / "read only");
  fs::permissions(folder / "read only", fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_TRUE(may_create_files_in(folder.path()));
  EXPECT_TRUE(may_create_files_in(folder / "missing" / "deeper"));
  EXPECT_FALSE(may_create_files_in(folder / "plain file"));
  EXPECT_FALSE(may_create_files_in(folder / "plain file" / "below"));
  const int status = exit_status_of_child([&] {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 10;
    if (may_create_files_in(folder / "read only")) return 11;
    if (may_create_files_in(folder / "read only" / "missing")) return 12;
    if (save_history(folder / "read only" / "history.json", testing::history_items(1, "x"))) return 13;
    return 0;
  });
  EXPECT_EQ(status, 0) << "10: could not give up root, 11/12: read-only folder taken as writable, 13: saved";
}

// Root ignores permission bits, so the saving child gives up root first; the
// folder and the old file then refuse it as they would refuse any user.
TEST(SaveHistory, ReadOnlyFolderLeavesTheOldFileWhole) {
  TempFolder folder;
  const fs::path file = folder / "history.json";
  save_history(file, testing::history_items(5, "old"));
  const std::string old_bytes = read_bytes(file);
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  const int status = exit_status_of_child([&] {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 10;
    if (::access(folder.path().c_str(), W_OK) == 0) return 11;  // the folder would not be read-only
    save_history(file, testing::history_items(5, "new"));
    return 0;
  });

  ASSERT_EQ(status, 0) << "10: could not give up root, 11: folder still writable, -1: crashed";
  EXPECT_EQ(read_bytes(file), old_bytes);
  EXPECT_EQ(entry_names(folder.path()), kJustTheFile);
}

// A file-size limit makes write() fail part way, as a full disk does.
TEST(SaveHistory, WriteFailingPartWayLeavesTheOldFileWhole) {
  TempFolder folder;
  const fs::path file = folder / "history.json";
  save_history(file, testing::history_items(5, "old"));
  const std::string old_bytes = read_bytes(file);
  const Json big_value = testing::history_items(5000, "new");

  const int status = exit_status_of_child([&] {
    const rlimit limit{64 * 1024, 64 * 1024};
    ::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    save_history(file, big_value);
    return 0;
  });

  ASSERT_EQ(status, 0) << "10: could not limit the file size, -1: crashed";
  ASSERT_GT(format_history(big_value).size(), 64u * 1024);
  EXPECT_EQ(read_bytes(file), old_bytes);
  EXPECT_EQ(entry_names(folder.path()), kJustTheFile);
}

TEST(SaveHistory, ConcurrentSavesEachLeaveAWholeFile) {
  TempFolder folder;
  const fs::path file = folder / "history.json";
  const std::vector<Json> values = {testing::history_items(300, "first"), testing::history_items(200, "second")};
  std::vector<std::thread> savers;
  for (const Json& value : values) {
    savers.emplace_back([&file, &value] {
      for (int i = 0; i < 20; ++i) save_history(file, value);
    });
  }
  for (auto& saver : savers) saver.join();

  const std::string bytes = read_bytes(file);
  EXPECT_TRUE(bytes == format_history(values[0]) || bytes == format_history(values[1]));
  EXPECT_EQ(entry_names(folder.path()), kJustTheFile);
}

}  // namespace
}  // namespace velmo::history
