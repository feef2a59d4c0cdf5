// The history as the page reaches it: finished items arriving through the report
// channel, pages of the list, removing and clearing, the page told of a file that did
// not read, and the older page's own save and load.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "history/history_store.hpp"
#include "history_test_support.hpp"
#include "shell/history_operations.hpp"
#include "shell/js_literal.hpp"
#include "support/recording_target.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using history::testing::entry_names;
using history::testing::read_bytes;
using history::testing::TempFolder;
using history::testing::write_bytes;
using Json = nlohmann::ordered_json;

class HistoryOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override { channel_->attach(target_); }

  // The history gets the same channel the tests add items to, so add_item() reaches it without a
  // direct call.
  std::unique_ptr<HistoryOperations> open() {
    return std::make_unique<HistoryOperations>((folder_ / "history.json").string(), folder_.path().string(), channel_);
  }

  // Keeps the order page() answered in, so comparisons against the result check sorting as well as
  // content.
  std::vector<std::string> files_shown(HistoryOperations& history, int offset, int count, const char* search = "") {
    std::vector<std::string> files;
    const Json page = history.page(offset, count, std::string(search));
    for (const auto& record : page["items"]) files.push_back(record["file"].get<std::string>());
    return files;
  }

  // A test's local history is destroyed before the fixture's members, so the folder outlives it.
  TempFolder folder_;
  std::shared_ptr<testing::RecordingTarget> target_ = std::make_shared<testing::RecordingTarget>();
  std::shared_ptr<ReportChannel> channel_ = std::make_shared<ReportChannel>();
};

// Only the name varies: "a.mp4" gives the path "/o/a.mp4", with size, time and folder fixed.
HistoryItem finished(const std::string& file) { return HistoryItem{file, "2.0 MB", "10:00:00", "/o", "/o/" + file}; }

TEST_F(HistoryOperationsTest, AFinishedItemIsSavedBeforeThePageHearsOfIt) {
  auto history = open();
  target_->run_script("");  // the page's first script, so that the order below is the channel's
  channel_->add_item(3, finished("a.mp4"));
  const auto stored = history::read_stored_json(folder_ / "history.json");
  ASSERT_TRUE(stored);
  EXPECT_EQ(
      *stored,
      Json::array(
          {{{"file", "a.mp4"}, {"size", "2.0 MB"}, {"time", "10:00:00"}, {"folder", "/o"}, {"path", "/o/a.mp4"}}}));
  EXPECT_EQ(target_->scripts(), (std::vector<std::string>{"", "addItem(" + js_literal(finished("a.mp4")) + ",3)"}));
  const Json page = history->page(0, 10, "");
  EXPECT_EQ(page["total"], 1);
  EXPECT_EQ(page["items"][0]["path"], "/o/a.mp4");
  // The id is not among the five stored fields compared above; the page needs it to name an item
  // for remove().
  EXPECT_TRUE(page["items"][0]["id"].is_number_unsigned());
}

TEST_F(HistoryOperationsTest, ABrokenHistorySurvivesADownloadAndThePageIsToldOnceWhereItIs) {
  // The byte FF never occurs in valid UTF-8, so this text cannot be read as JSON.
  const std::string broken = "[{\"file\": \"旧\xFF.mp4\"}]";
  write_bytes(folder_ / "history.json", broken);
  auto history = open();
  channel_->add_item(1, finished("新.mp4"));

  std::vector<std::string> aside;
  for (const auto& name : entry_names(folder_.path()))
    if (name.starts_with("history.json.broken-")) aside.push_back(name);
  ASSERT_EQ(aside.size(), 1U);
  EXPECT_EQ(read_bytes(folder_ / aside[0]), broken);
  // The new file starts over with just the finished item; nothing from the broken one is merged
  // in.
  EXPECT_EQ(history::read_stored_json(folder_ / "history.json")->size(), 1U);

  // The first page's answer names the kept file; later ones do not.
  const Json first = history->page(0, 10, "");
  EXPECT_EQ(first["keptAside"], (folder_ / aside[0]).string());
  EXPECT_EQ(first["items"].size(), 1U);
  EXPECT_EQ(first["items"][0]["file"], "新.mp4");
  EXPECT_FALSE(history->page(0, 10, "").contains("keptAside"));
}

TEST_F(HistoryOperationsTest, PagesSearchesRemovalAndClearing) {
  auto history = open();
  // Numbers 0 to 449 alternate between the two prefixes, giving 225 names of each and "odd
  // 449.mp4" as the newest.
  for (int i = 0; i < 450; ++i)
    channel_->add_item(1, finished((i % 2 == 0 ? "Even " : "odd ") + std::to_string(i) + ".mp4"));
  const Json first = history->page(0, 200, "");
  EXPECT_EQ(first["total"], 450);
  EXPECT_EQ(first["matching"], 450);
  EXPECT_EQ(first["items"].size(), 200U);
  EXPECT_EQ(first["items"][0]["file"], "odd 449.mp4");
  // Only 50 items remain past offset 400 of 450, so a page may be shorter than the count asked
  // for.
  EXPECT_EQ(files_shown(*history, 400, 200).size(), 50U);
  EXPECT_EQ(files_shown(*history, 0, 2, "even"), (std::vector<std::string>{"Even 448.mp4", "Even 446.mp4"}));
  // A count of 0 still reports how many match, and the search ignores case.
  EXPECT_EQ(history->page(0, 0, "EVEN")["matching"], 225);

  // Index 1 is "Even 448.mp4". Its id comes from a page fetched earlier and must still name the
  // same item.
  const Json removed = history->remove(first["items"][1]["id"]);
  EXPECT_EQ(removed, (Json{{"removed", true}, {"total", 449}}));
  // Removing an id twice is no error: the answer says false and the total stays at 449.
  EXPECT_EQ(history->remove(first["items"][1]["id"]), (Json{{"removed", false}, {"total", 449}}));
  EXPECT_EQ(files_shown(*history, 0, 2), (std::vector<std::string>{"odd 449.mp4", "odd 447.mp4"}));
  EXPECT_EQ(history::read_stored_json(folder_ / "history.json")->size(), 449U);

  history->clear();
  // Clearing leaves an empty list in the file instead of deleting it.
  EXPECT_EQ(read_bytes(folder_ / "history.json"), "[]");
  EXPECT_EQ(history->page(0, 10, "")["total"], 0);
}

TEST_F(HistoryOperationsTest, NumbersThePageGivesMustBeWholeAndNotNegative) {
  auto history = open();
  // Each value is tried as offset, count and id in turn, so all three must be checked.
  for (const Json& wrong : {Json(-1), Json(1.5), Json("1"), Json(nullptr), Json::array()}) {
    SCOPED_TRACE(wrong.dump());
    EXPECT_THROW(history->page(wrong, 10, ""), std::invalid_argument);
    EXPECT_THROW(history->page(0, wrong, ""), std::invalid_argument);
    EXPECT_THROW(history->remove(wrong), std::invalid_argument);
  }
  // 2.0 is whole despite its floating type, and 1e30 is accepted although it exceeds any 64-bit
  // integer.
  EXPECT_EQ(history->page(2.0, 1e30, "")["items"], Json::array());
}

TEST_F(HistoryOperationsTest, TheOlderPagesSaveAndLoadKeepTheirContract) {
  auto history = open();
  // load() must return even the bare string and the numeric size unchanged, while the paged list
  // skips the string because it is not a record.
  const Json items = Json::array({{{"file", "a.mp4"}, {"size", 1}}, "not a record", {{"file", "b.mp4"}}});
  history->save(items);
  EXPECT_EQ(history->load(), items);
  EXPECT_EQ(files_shown(*history, 0, 10), (std::vector<std::string>{"a.mp4", "b.mp4"}));
  // A later finished item goes on top of what the list took from that save.
  channel_->add_item(1, finished("c.mp4"));
  EXPECT_EQ(files_shown(*history, 0, 10), (std::vector<std::string>{"c.mp4", "a.mp4", "b.mp4"}));
}

TEST_F(HistoryOperationsTest, AFailedSaveIsToldOnceWhereverItCameFrom) {
  // A directory under the file's name makes saving fail without relying on permission bits, which
  // root ignores.
  fs::create_directory(folder_ / "history.json");
  auto history = open();
  channel_->add_item(1, finished("a.mp4"));
  channel_->add_item(2, finished("b.mp4"));
  // This is the third change that cannot be saved, after two finished items, yet the count below
  // must stay at one.
  history->clear();
  std::size_t told = 0;
  for (const auto& script : target_->scripts()) told += script.starts_with("showStorageProblem(") ? 1 : 0;
  EXPECT_EQ(told, 1U);
  EXPECT_EQ(history->storage_status()["writable"], false);
  // The failed saves must not have replaced or removed what stood in the way.
  EXPECT_TRUE(fs::is_directory(folder_ / "history.json"));
}

}  // namespace
}  // namespace velmo
