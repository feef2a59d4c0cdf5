#pragma once
// The page's list of finished downloads, kept in a file: saveHistory, loadHistory,
// getStorageStatus. Never throws.
//
// Threads: any thread; several at once are fine. The first failed save of a run
// calls the page function showStorageProblem(folder) through the report channel.

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/operation_table.hpp"
#include "shell/report_channel.hpp"

namespace velmo {

class HistoryOperations {
 public:
  using Json = nlohmann::ordered_json;

  // The history is kept in `history_file` inside `data_folder`.
  HistoryOperations(std::string history_file, std::string data_folder, std::shared_ptr<ReportChannel> channel);

  void save(const Json& items);
  Json load() const;
  // {"writable": whether the history can be kept, "folder": the folder it is kept in}.
  Json storage_status() const;

  static void describe(OperationTable<HistoryOperations>& table);

 private:
  std::string history_file_;
  std::string data_folder_;
  std::shared_ptr<ReportChannel> channel_;
  std::atomic<bool> save_failed_{false};
};

}  // namespace velmo
