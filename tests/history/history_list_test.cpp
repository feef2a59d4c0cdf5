// The list the program keeps: reading the file once, keeping a file that does not
// read aside, adding, paging, searching, removing and clearing, always saved in the
// file's written form.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "history/history_list.hpp"
#include "history/history_store.hpp"
#include "history_test_support.hpp"

namespace velmo::history {
namespace {

namespace fs = std::filesystem;
using testing::entry_names;
using testing::history_items;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// Size, time and folder are fixed, so items differ only in file name, path and extras. The test
// that compares the saved bytes repeats these values.
HistoryItem item_named(const std::string& file, std::vector<std::string> extras = {}) {
  return HistoryItem{file, "1.0 MB", "08:00:00", "/out", "/out/" + file, std::move(extras)};
}

// Keeps the page's order, so comparing the result checks the order as well as the items.
std::vector<std::string> files_of(const HistoryPage& page) {
  std::vector<std::string> files;
  for (const auto& listed : page.items) files.push_back(listed.item.file);
  return files;
}

// The names of the folder's entries that are a kept-aside history.
std::vector<std::string> kept_aside_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& name : entry_names(folder))
    if (name.starts_with("history.json.broken-")) names.push_back(name);
  return names;
}

// One bad field is enough to set the whole file aside: the readable records in it are not picked
// out, and the user's bytes stay complete in the kept copy.
TEST(HistoryList, FilesThatDoNotReadAreKeptAsideUnchangedAndTheListStartsEmpty) {
  const std::string valid = R"([{"file": "a.mp4", "size": "1", "time": "t", "folder": "f", "path": "p"}])";
  // The cases run from bytes that are no valid JSON, through JSON that is no list of records, to
  // records whose fields have the wrong type.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"invalid UTF-8 in a text", "[{\"file\": \"a\xFF.mp4\"}]"},
      {"invalid UTF-8 outside texts", "[\xC3]"},
      {"a number out of range", R"([{"file": "a.mp4", "size": 1e999}])"},
      {"a byte-order mark", "\xEF\xBB\xBF" + valid},
      {"cut short", valid.substr(0, valid.size() / 2)},
      {"a NUL after the list", valid + std::string(1, '\0')},
      {"a NUL in a text", std::string("[{\"file\": \"a") + '\0' + "\"}]"},
      {"empty", ""},
      {"a record, not a list", R"({"file": "a.mp4"})"},
      {"a text, not a record", R"(["a.mp4"])"},
      {"a number, not a record", R"([1])"},
      {"a file name that is a number", R"([{"file": 12}])"},
      {"a path that is null", R"([{"file": "a", "path": null}])"},
      {"a size that is a list", R"([{"size": ["1"]}])"},
      {"extras that are a text", R"([{"file": "a", "extras": "a.jpg"}])"},
      {"extras holding a number", R"([{"file": "a", "extras": ["a.jpg", 7]}])"},
      {"a list inside the list", R"([[{"file": "a"}]])"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // A fresh folder for each case, so that exactly one kept-aside file can be expected.
    TempFolder folder;
    write_bytes(folder / "history.json", bytes);
    HistoryList list(folder / "history.json");
    EXPECT_EQ(list.size(), 0U);
    const std::vector<std::string> aside = kept_aside_names(folder.path());
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(read_bytes(folder / aside[0]), bytes);
    EXPECT_FALSE(fs::exists(folder / "history.json"));
    EXPECT_EQ(list.take_kept_aside(), (folder / aside[0]).string());
    EXPECT_EQ(list.take_kept_aside(), "");  // told once
  }
}

TEST(HistoryList, AKeptAsideNameCarriesTheDateAndTimeAndNeverReplacesAnEarlierOne) {
  TempFolder folder;
  // The three runs can fall within the same second, where date and time alone would give one name
  // three times. The content "[0" lacks its closing bracket, so each run's file is a broken one.
  for (int run = 0; run < 3; ++run) {
    write_bytes(folder / "history.json", "[" + std::to_string(run));
    HistoryList list(folder / "history.json");
    EXPECT_EQ(list.size(), 0U);
  }
  const std::vector<std::string> aside = kept_aside_names(folder.path());
  ASSERT_EQ(aside.size(), 3U);
  std::vector<std::string> contents;
  for (const auto& name : aside) {
    // Fifteen characters are eight digits, a dash at index 8 and six digits. Whatever follows them
    // in the name is not checked, which leaves room for a part that tells equal times apart.
    const std::string stamp = name.substr(std::string("history.json.broken-").size(), 15);
    EXPECT_EQ(stamp.size(), 15U) << name;
    EXPECT_EQ(stamp[8], '-') << name;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
      if (i != 8) {
        EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << name;
      }
    }
    contents.push_back(read_bytes(folder / name));
  }
  // The folder's order need not be the order of the runs, so the contents are sorted before they
  // are compared.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"[0", "[1", "[2"}));
}

TEST(HistoryList, AFinishedItemAfterABrokenFileStartsANewListBesideIt) {
  TempFolder folder;
  // The dump must be longer than 3000 bytes for the cut to break it; a shorter one would stay
  // whole and read as a valid list.
  const std::string broken = history_items(50, "旧").dump(1).substr(0, 3000);
  write_bytes(folder / "history.json", broken);
  HistoryList list(folder / "history.json");
  // Adding is the first thing asked of this list, so the broken file must be moved away before the
  // save, which would otherwise overwrite it.
  EXPECT_TRUE(list.add(item_named("新.mp4")).saved);
  const std::vector<std::string> aside = kept_aside_names(folder.path());
  ASSERT_EQ(aside.size(), 1U);
  EXPECT_EQ(read_bytes(folder / aside[0]), broken);
  const auto stored = read_stored_json(folder / "history.json");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 1U);
  EXPECT_EQ((*stored)[0]["file"], "新.mp4");
}

TEST(HistoryList, AMissingFileIsAnEmptyListAndNothingIsKeptAside) {
  TempFolder folder;
  HistoryList list(folder / "history.json");
  EXPECT_EQ(list.size(), 0U);
  EXPECT_EQ(list.take_kept_aside(), "");
  // Asking for the size must not create the file either.
  EXPECT_TRUE(entry_names(folder.path()).empty());
}

TEST(HistoryList, EveryStoredItemIsKeptAndSavedBackInTheSameWrittenForm) {
  TempFolder folder;
  // With 1200 items, a lower limit on reading or saving would show up as a wrong size or shorter
  // text.
  Json stored = history_items(1200, "第");
  stored[3]["extras"] = Json::array({"a.danmaku.ass", "a.jpg"});
  // Set without touching the folder or file members: the stored path must come back as it is, not
  // rebuilt from those two.
  stored[4]["path"] = "D:\\elsewhere\\moved.mp4";
  stored[6]["folder"] = "/srv/out";
  stored[6]["path"] = "/srv/out/" + stored[6]["file"].get<std::string>();
  // What the list does not keep: members of other names, whatever they hold.
  stored[5]["note"] = Json{{"deep", Json::array({1, 2, Json::object()})}};
  ASSERT_TRUE(save_history(folder / "history.json", stored));
  HistoryList list(folder / "history.json");
  EXPECT_EQ(list.size(), 1200U);
  // Without the note, the stored value becomes the expected one. The comparison is of formatted
  // text, so spacing counts too.
  stored[5].erase("note");
  EXPECT_EQ(list.written_form(), format_history(stored));

  ASSERT_TRUE(list.add(item_named("最新.mp4", {"最新.srt"})).saved);
  Json expected = Json::array({{{"file", "最新.mp4"},
                                {"size", "1.0 MB"},
                                {"time", "08:00:00"},
                                {"folder", "/out"},
                                {"path", "/out/最新.mp4"},
                                {"extras", {"最新.srt"}}}});
  // The new item goes in front of the 1200 stored ones, as the file runs from newest to oldest.
  expected.insert(expected.end(), stored.begin(), stored.end());
  EXPECT_EQ(read_bytes(folder / "history.json"), format_history(expected));
  EXPECT_TRUE(kept_aside_names(folder.path()).empty());
}

// A missing field is allowed where one of the wrong type is not: even {} counts as an item, while
// a null path sets the file aside.
TEST(HistoryList, MissingTextsReadAsEmpty) {
  TempFolder folder;
  write_bytes(folder / "history.json", R"([{"file": "a.mp4"}, {}])");
  HistoryList list(folder / "history.json");
  const HistoryPage page = list.page(0, 10, "");
  ASSERT_EQ(page.items.size(), 2U);
  EXPECT_EQ(page.items[0].item, (HistoryItem{"a.mp4", "", "", "", ""}));
  EXPECT_EQ(page.items[1].item, HistoryItem{});
}

TEST(HistoryList, PagesRunFromTheNewestAndSearchTheWholeList) {
  TempFolder folder;
  HistoryList list(folder / "history.json");
  // The remainder is 7 for 7, 107, 207, 307 and 407, which gives five "Night" items among 500.
  for (int i = 0; i < 500; ++i) list.add(item_named((i % 100 == 7 ? "Night " : "day ") + std::to_string(i) + ".mp4"));
  struct Case {
    std::size_t offset, count;
    std::string search;
    std::size_t matching;
    std::vector<std::string> files;
  };
  // The offset counts matches, not list places: 3 with "night" skips 407, 307 and 207 and leaves
  // two. "y 49" matches day 49 and days 490 to 499, eleven in all. An offset at the end or a count
  // of zero gives an empty page, and letter case is ignored.
  const std::vector<Case> cases = {
      {0, 3, "", 500, {"day 499.mp4", "day 498.mp4", "day 497.mp4"}},
      {498, 5, "", 500, {"day 1.mp4", "day 0.mp4"}},
      {500, 5, "", 500, {}},
      {0, 0, "", 500, {}},
      {0, 10, "NIGHT", 5, {"Night 407.mp4", "Night 307.mp4", "Night 207.mp4", "Night 107.mp4", "Night 7.mp4"}},
      {3, 10, "night", 5, {"Night 107.mp4", "Night 7.mp4"}},
      {0, 2, "y 49", 11, {"day 499.mp4", "day 498.mp4"}},
      {0, 5, "夜", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search + " from " + std::to_string(c.offset));
    const HistoryPage page = list.page(c.offset, c.count, c.search);
    // The total ignores the search, and matching counts the hits before the page is cut, so
    // neither depends on offset or count.
    EXPECT_EQ(page.total, 500U);
    EXPECT_EQ(page.matching, c.matching);
    EXPECT_EQ(files_of(page), c.files);
  }
}

TEST(HistoryList, RemovingAndClearingAreSaved) {
  TempFolder folder;
  {
    // The inner block ends this list before the file is opened again, so the second list can know
    // only what was saved.
    HistoryList list(folder / "history.json");
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) list.add(item_named(name));
    const HistoryPage page = list.page(0, 3, "");
    // The page runs c, b, a, so index 1 is b. The page is a copy that still holds b's id after the
    // removal, which lets the same id be tried twice.
    EXPECT_TRUE(list.remove(page.items[1].id));
    EXPECT_FALSE(list.remove(page.items[1].id));
    EXPECT_FALSE(list.remove(9999));
  }
  HistoryList reread(folder / "history.json");
  EXPECT_EQ(files_of(reread.page(0, 10, "")), (std::vector<std::string>{"c.mp4", "a.mp4"}));
  EXPECT_TRUE(reread.clear());
  // Clearing writes an empty list instead of deleting the file.
  EXPECT_EQ(read_bytes(folder / "history.json"), "[]");
  EXPECT_EQ(reread.size(), 0U);
}

TEST(HistoryList, AnItemWhoseTextIsNotUtf8IsNotKeptAndLaterSavesStillWork) {
  TempFolder folder;
  HistoryList list(folder / "history.json");
  // The byte FF never occurs in UTF-8, so JSON cannot hold this name. An id of 0 tells that the
  // item was not added; were it kept, each later save would meet the same text again.
  EXPECT_EQ(list.add(item_named("bad\xFF.mp4")).id, 0U);
  EXPECT_TRUE(list.add(item_named("good.mp4")).saved);
  EXPECT_EQ(files_of(list.page(0, 10, "")), std::vector<std::string>{"good.mp4"});
}

TEST(HistoryList, TheOlderPagesOwnSaveStoresWhatItIsGivenAndTakesItsRecords) {
  TempFolder folder;
  HistoryList list(folder / "history.json");
  // Unlike reading the file, replacing accepts a number as size and a null between the records.
  // The value is stored as given, while the list takes the two records and skips the null.
  const Json given = Json::array({Json{{"file", "a.mp4"}, {"size", 5}}, nullptr, Json{{"file", "b.mp4"}}});
  EXPECT_TRUE(list.replace(given));
  EXPECT_EQ(list.stored_value(), given);
  EXPECT_EQ(files_of(list.page(0, 10, "")), (std::vector<std::string>{"a.mp4", "b.mp4"}));
}

TEST(HistoryList, AFailedSaveIsToldOnce) {
  TempFolder folder;
  // A folder in the file's place makes each save fail.
  fs::create_directory(folder / "history.json");
  HistoryList list(folder / "history.json");
  // No save has been tried yet, so there is nothing to tell.
  EXPECT_FALSE(list.first_failed_save());
  EXPECT_FALSE(list.add(item_named("a.mp4")).saved);
  // Asking save_failed does not use up the one telling: first_failed_save still answers true after
  // it, and false once it has done so, even after another failed save.
  EXPECT_TRUE(list.save_failed());
  EXPECT_TRUE(list.first_failed_save());
  EXPECT_FALSE(list.add(item_named("b.mp4")).saved);
  EXPECT_FALSE(list.first_failed_save());
}

}  // namespace
}  // namespace velmo::history
