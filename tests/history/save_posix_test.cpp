// Writing the history file where POSIX lets a test take rights or disk space away:
// kept permission bits, a read-only folder, a write failing part way.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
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

TEST(SaveHistory, ReplacesTheWholeFileAndKeepsItsPermissions) {
  TempFolder folder;
  const fs::path file = folder / "history.json";
  save_history(file, testing::history_items(1000, "long"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  save_history(file, Json::array({"short"}));
  EXPECT_EQ(read_bytes(file), "[\n \"short\"\n]");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SaveHistory, MissingFoldersAreCreatedForTheOwnerOnly) {
  TempFolder folder;
  const fs::path file = folder / "data" / "velmo" / "history.json";
  ASSERT_TRUE(save_history(file, testing::history_items(2, "first")));
  for (const fs::path& made : {folder / "data", folder / "data" / "velmo"}) {
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
  }
}

// Root ignores permission bits, so the checking child gives up root first.
TEST(SaveHistory, ReadOnlyFolderTakesNoNewFiles) {
  TempFolder folder;
  fs::create_directory(folder / "read only");
  fs::permissions(folder / "read only", fs::perms::owner_read | fs::perms::owner_exec);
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

}  // namespace
}  // namespace velmo::history
