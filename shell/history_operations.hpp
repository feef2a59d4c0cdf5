#pragma once
// The list of finished downloads, which the program keeps (history/history_list.hpp):
//   getHistoryPage(offset, count, search) → {total, matching, items: [{id, file, size,
//     time, folder, path[, extras]}, ...][, keptAside]}  keptAside: where a stored list
//     that did not read was kept, in the first answer after it was found
//   removeHistoryItem(id) → {removed, total}
//   clearHistory() → null
//   saveHistory(list), loadHistory() → list: the file as a page stores and reads it itself
//   getStorageStatus() → {writable, folder}
// Finished items reach the list through the report channel, which this hands the list.
// Never throws but for arguments of the wrong kind.
//
// Threads: any thread but the UI thread (the first call waits for the file to be read);
// several at once are fine. The first failed save of a run calls the page function
// showStorageProblem(folder) through the report channel.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "history/history_list.hpp"
#include "shell/operation_table.hpp"
#include "shell/report_channel.hpp"

namespace velmo {

class HistoryOperations {
 public:
  using Json = nlohmann::ordered_json;

  // The history is kept in `history_file` inside `data_folder`; reading it starts here.
  HistoryOperations(const std::string& history_file, std::string data_folder, std::shared_ptr<ReportChannel> channel);

  Json page(const Json& offset, const Json& count, const std::string& search);
  Json remove(const Json& id);
  void clear();
  void save(const Json& items);
  Json load() const;
  // {"writable": whether the history can be kept, "folder": the folder it is kept in}.
  Json storage_status() const;

  static void describe(OperationTable<HistoryOperations>& table);

 private:
  void tell_failed_save();

  std::string data_folder_;
  std::shared_ptr<ReportChannel> channel_;
  std::shared_ptr<history::HistoryList> list_;
};

}  // namespace velmo
