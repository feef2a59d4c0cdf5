// Writing the history file: the exact form, round trips, and failures that must
// leave the old file whole without anything reaching the caller.

#include <gtest/gtest.h>

#include <filesystem>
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

// Compared with the folder listing after a save, this also proves that no temporary file was left
// beside the history.
const std::vector<std::string> kJustTheFile = {"history.json"};

TEST(SaveHistory, WritesTheExactFormAndReadsItBack) {
  // The lowest 64-bit integer is written as a subtraction because 9223372036854775808 does not fit
  // the signed type; with the highest unsigned value it shows that neither end loses digits. The
  // last text is split after \x01 because the "c" of "controls" is a hex digit and would be read
  // as part of the escape.
  const std::vector<Json> values = {
      Json::array(),
      testing::history_items(3, "round trip"),
      Json::object({{"file", "单个.mp4"}, {"n", -9223372036854775807 - 1}, {"f", 1e-05}, {"u", 18446744073709551615u}}),
      Json("C:\\path\twith\x01"
           "controls\x7f"),
  };
  TempFolder folder;
  const fs::path file = folder / "history.json";
  // All values go to one file, so each save after the first also replaces content of another
  // length. For the empty list the byte check matters most, since load_history gives an empty list
  // for a refused file too.
  for (const Json& value : values) {
    save_history(file, value);
    EXPECT_EQ(read_bytes(file), format_history(value));
    EXPECT_EQ(load_history(file), value);
    EXPECT_EQ(entry_names(folder.path()), kJustTheFile);
  }
  save_history(file, Json::array());
  EXPECT_EQ(read_bytes(file), "[]");
}

TEST(SaveHistory, ValueThatCannotBeWrittenLeavesTheOldFile) {
  TempFolder folder;
  const fs::path file = folder / "history.json";
  const Json old_value = testing::history_items(2, "old");
  save_history(file, old_value);
  const std::string old_bytes = read_bytes(file);

  // The bytes ed a0 80 encode a surrogate, which UTF-8 forbids, and the next value is far deeper
  // than 512 levels. format_history answers such values with empty text; were that text saved as
  // content, the old history would be wiped.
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

  // Three ways to be unreachable: the parent is a regular file, a folder would have to be made
  // below a regular file, and the target itself is a folder. The checks after them show that
  // nothing was replaced and no temporary file stayed behind.
  EXPECT_FALSE(save_history(folder / "plain file" / "history.json", value));
  EXPECT_FALSE(save_history(folder / "plain file" / "deeper" / "history.json", value));
  EXPECT_FALSE(save_history(folder / "a folder", value));

  EXPECT_EQ(entry_names(folder.path()), (std::vector<std::string>{"a folder", "plain file"}));
  EXPECT_TRUE(fs::is_empty(folder / "a folder"));
  EXPECT_EQ(read_bytes(folder / "plain file"), "x");
}

// The user's data folder of an installed program is made by its first save.
TEST(SaveHistory, MissingFoldersAreCreatedByTheFirstSave) {
  TempFolder folder;
  const fs::path file = folder / "data" / "velmo" / "history.json";
  const Json value = testing::history_items(2, "first");
  // Asked before the save, while neither folder exists: a missing folder that could be made counts
  // as writable.
  EXPECT_TRUE(may_create_files_in(file.parent_path()));

  ASSERT_TRUE(save_history(file, value));
  EXPECT_EQ(load_history(file), value);
  EXPECT_EQ(entry_names(file.parent_path()), kJustTheFile);
}

// Whether a folder takes new files, as the page is told at start.
TEST(SaveHistory, WhereFilesMayBeCreated) {
  TempFolder folder;
  testing::write_bytes(folder / "plain file", "x");

  EXPECT_TRUE(may_create_files_in(folder.path()));
  // For a missing path the answer depends on what it would be made under: here a writable folder,
  // in the last check a regular file.
  EXPECT_TRUE(may_create_files_in(folder / "missing" / "deeper"));
  EXPECT_FALSE(may_create_files_in(folder / "plain file"));
  EXPECT_FALSE(may_create_files_in(folder / "plain file" / "below"));
}

TEST(SaveHistory, ConcurrentSavesEachLeaveAWholeFile) {
  TempFolder folder;
  const fs::path file = folder / "history.json";
  // The lists differ in length, so a short one written over a long one would leave a tail that
  // matches neither form.
  const std::vector<Json> values = {testing::history_items(300, "first"), testing::history_items(200, "second")};
  std::vector<std::thread> savers;
  for (const Json& value : values) {
    // The references stay valid because the vector is const and outlives the joins. Both threads
    // share one process id, so that id alone could not keep their temporary files apart.
    savers.emplace_back([&file, &value] {
      for (int i = 0; i < 20; ++i) save_history(file, value);
    });
  }
  for (auto& saver : savers) saver.join();

  const std::string bytes = read_bytes(file);
  // Which thread saves last is not fixed, so either list may win, but it must be whole.
  EXPECT_TRUE(bytes == format_history(values[0]) || bytes == format_history(values[1]));
  EXPECT_EQ(entry_names(folder.path()), kJustTheFile);
}

}  // namespace
}  // namespace velmo::history
