// Reading the history file back: what is refused, what is returned as it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "history/history_store.hpp"
#include "history_test_support.hpp"

namespace velmo::history {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// balanced_arrays(2) gives "[[]]", the text of the value nested_arrays(2) builds, so the two
// helpers can be set against each other at the same depth.
std::string balanced_arrays(std::size_t depth) { return repeated("[", depth) + repeated("]", depth); }

TEST(LoadHistory, MissingFileGivesEmptyListAndCreatesNothing) {
  TempFolder folder;
  EXPECT_EQ(load_history(folder / "history.json"), Json::array());
  // Here the parent folder is missing as well; the empty listing below shows that loading made
  // neither the file nor that folder.
  EXPECT_EQ(load_history(folder / "missing" / "history.json"), Json::array());
  EXPECT_TRUE(entry_names(folder.path()).empty());
}

TEST(LoadHistory, RefusedFilesGiveEmptyListAndStayUntouched) {
  const std::string valid = R"([{"file": "a.mp4"}])";
  // The UTF-16 case passes its length, 6, because its text holds zero bytes and a plain literal
  // would end at the first one. 513 levels is one more than the 512 that
  // AnyParsedValueIsReturnedAsItIs expects to load. The far deeper cases would exhaust the stack
  // of a reader that recursed once per level without a limit, and two of them are well-formed
  // JSON, so depth alone must refuse them.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"byte-order mark before a valid list", "\xEF\xBB\xBF" + valid},
      {"byte-order mark alone", "\xEF\xBB\xBF"},
      {"UTF-16 with its mark", std::string("\xFF\xFE[\0]\0", 6)},
      {"Latin-1 text", "[\"caf\xe9\"]"},
      {"stray byte after the value", valid + "\xff"},
      {"encoded lone surrogate", "[\"\xed\xa0\x80\"]"},
      {"escaped lone surrogate", R"(["\ud800"])"},
      {"truncated record", "[\n {\n  \"file\": \"测试.mp4\",\n  \"size\""},
      {"truncated inside a character", "[\"\xe6\xb5"},
      {"empty file", ""},
      {"white space only", " \n\t\r"},
      {"a second value", "[] []"},
      {"NaN literal", "[NaN]"},
      {"comment", "// list\n[]"},
      {"single quotes", "['a.mp4']"},
      {"513 levels", balanced_arrays(513)},
      {"100000 levels", balanced_arrays(100000)},
      {"a million levels, never closed", repeated("[", 1000000)},
      {"a million levels of records", repeated("{\"a\":", 1000000) + "1" + repeated("}", 1000000)},
  };
  for (const auto& [name, bytes] : cases) {
    // A new folder for each case, so that the listing at the end can show only what this load left
    // behind.
    TempFolder folder;
    const fs::path file = folder / "history.json";
    write_bytes(file, bytes);
    // Taken after the write and before the load: a load that wrote the same bytes back would pass
    // the content check and show only in the time.
    const auto written_at = fs::last_write_time(file);

    EXPECT_EQ(load_history(file), Json::array()) << name;
    EXPECT_EQ(read_bytes(file), bytes) << name;
    EXPECT_EQ(fs::last_write_time(file), written_at) << name;
    EXPECT_EQ(entry_names(folder.path()), std::vector<std::string>{"history.json"}) << name;
  }
}

TEST(LoadHistory, AFolderInPlaceOfTheFileGivesEmptyList) {
  TempFolder folder;
  // Unlike a missing file, this path exists, so a check for existence alone would not catch it;
  // the failure comes from trying to read it.
  fs::create_directory(folder / "history.json");
  EXPECT_EQ(load_history(folder / "history.json"), Json::array());
}

// Loading judges syntax and depth, not shape: an object, a text, a number or null comes back as
// itself and is not swapped for the empty list. Callers that need a list must check for one.
TEST(LoadHistory, AnyParsedValueIsReturnedAsItIs) {
  const std::vector<std::pair<std::string, Json>> cases = {
      {R"({"size": "1.0 MB", "file": "a.mp4", "extra": [1, 2.5, null]})",
       Json::object({{"size", "1.0 MB"}, {"file", "a.mp4"}, {"extra", {1, 2.5, nullptr}}})},
      {"\"just text\"", Json("just text")},
      {"0", Json(0)},
      {"null", Json(nullptr)},
      {"[]", Json::array()},
      {" \r\n[\"C:\\\\Users\\\\张三\", \"😀\"]\n\n", Json::array({"C:\\Users\\张三", "😀"})},
      {balanced_arrays(512), testing::nested_arrays(512)},
  };
  for (const auto& [text, expected] : cases) {
    TempFolder folder;
    write_bytes(folder / "history.json", text);
    const Json loaded = load_history(folder / "history.json");
    // The message is cut to 80 bytes because the 512-level case alone is 1024 brackets long.
    EXPECT_EQ(loaded, expected) << text.substr(0, 80);
    // ordered_json compares members in order, but say it plainly for the record.
    EXPECT_EQ(loaded.dump(), expected.dump()) << text.substr(0, 80);
  }
}

TEST(LoadHistory, SeveralMegabytesLoad) {
  TempFolder folder;
  const Json items = testing::history_items(20000, "big");
  const std::string text = format_history(items);
  // 4u << 20 is 4194304 bytes, so the 20000 records must average more than 209 bytes each. Should
  // the helper's records shrink, the test stops here instead of passing on a small file.
  ASSERT_GT(text.size(), 4u << 20);
  write_bytes(folder / "history.json", text);
  EXPECT_EQ(load_history(folder / "history.json"), items);
}

}  // namespace
}  // namespace velmo::history
