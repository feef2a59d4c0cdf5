#pragma once
// The list of finished downloads that the program keeps, newest first, mirrored in
// the history file in the written form of format_history: a list of records with the
// texts file, size, time, folder, path and, for an item that has any, extras.
//
// Threads: any thread, several at once. The file is read once, on a thread of its
// own that the constructor starts; every member except the constructor waits for it.
// Saves are made by the thread whose change asks for them, one at a time.
//
// A file that exists but does not read as such a list (not UTF-8, a byte-order mark,
// cut short, a number out of range, a NUL, a value of the wrong type) is never written
// over: it is renamed aside to "<name>.broken-YYYYMMDD-HHMMSS[-N]" and the list starts
// empty. When even the rename fails, or something other than a file (a folder, a
// link) stands in the file's place, the list is kept for this run only.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/reports.hpp"

namespace velmo::history {

// An item as the list holds it: `id` names it for this run only and is never stored.
struct ListedItem {
  std::uint64_t id = 0;
  HistoryItem item;
};

struct HistoryPage {
  std::size_t total = 0;     // items in the whole list
  std::size_t matching = 0;  // items the search finds (all of them without one)
  std::vector<ListedItem> items;
};

// What add() did: the new item's id, and whether the file now holds it.
struct AddedItem {
  std::uint64_t id = 0;
  bool saved = false;
};

class HistoryList {
 public:
  explicit HistoryList(std::filesystem::path file);
  ~HistoryList();
  HistoryList(const HistoryList&) = delete;
  HistoryList& operator=(const HistoryList&) = delete;

  // Up to `count` items from the `offset`-th newest on among those whose file name
  // holds `search` (ASCII letters in either case; every item for an empty search).
  HistoryPage page(std::size_t offset, std::size_t count, std::string_view search);
  std::size_t size();

  // Puts `item` on top and saves. A text that is not UTF-8 cannot be stored: such an
  // item is not kept at all (saved false, id 0), nor one that memory cannot hold. Never throws.
  AddedItem add(const HistoryItem& item);
  // Whether an item had that id; the file is saved after a removal.
  bool remove(std::uint64_t id);
  // Empties the list and saves; false when the save failed.
  bool clear();

  // Stores `value` in the file exactly as given (the older page's own save) and takes
  // its records as the list; non-records stay in the file only. False when not stored.
  bool replace(const nlohmann::ordered_json& value);
  // The file's current content, as read_stored_json reads it.
  nlohmann::ordered_json stored_value();

  // Where a file that did not read was kept, the first time it is asked; empty otherwise.
  std::string take_kept_aside();
  // True once, for the first save of the run that failed.
  bool first_failed_save();
  bool save_failed();

  // The items in the file's written form; for tests and the save.
  std::string written_form();

 private:
  struct Kept {
    std::uint64_t id;
    std::string packed;  // every text, each after its length
  };

  void load();
  void wait_loaded();
  bool save_locked();
  std::string written_form_locked() const;
  std::uint64_t next_id_locked() { return next_id_++; }

  std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable loaded_signal_;
  bool loaded_ = false;
  bool writable_ = true;
  bool save_failed_ = false;
  bool failure_told_ = false;
  std::string kept_aside_;
  std::vector<Kept> items_;  // oldest first, ids rising
  std::uint64_t next_id_ = 1;
  std::thread loader_;
};

}  // namespace velmo::history
