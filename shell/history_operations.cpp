/*
 * Saves and loads the page's history through the history store and tells whether it can be kept. A
 * failed save sets save_failed_, which limits the warning to one and makes storage_status answer
 * not writable. Nothing here clears the flag, so a later successful save does not change that
 * answer.
 */
#include "shell/history_operations.hpp"

#include <utility>

#include "history/history_store.hpp"
#include "platform/durable_file.hpp"
#include "platform/path_text.hpp"

namespace velmo {

HistoryOperations::HistoryOperations(std::string history_file, std::string data_folder,
                                     std::shared_ptr<ReportChannel> channel)
    : history_file_(std::move(history_file)), data_folder_(std::move(data_folder)), channel_(std::move(channel)) {}

// When several saves fail at once, the atomic exchange lets just one of them see false and send
// the warning.
void HistoryOperations::save(const Json& items) {
  if (history::save_history(platform::path_from_utf8(history_file_), items)) return;
  // Said once a run: a page told at every save would repeat the same warning.
  if (!save_failed_.exchange(true)) channel_->run(ScriptCall("showStorageProblem").arg(data_folder_));
}

HistoryOperations::Json HistoryOperations::load() const {
  return history::load_history(platform::path_from_utf8(history_file_));
}

HistoryOperations::Json HistoryOperations::storage_status() const {
  // A failure already seen settles the answer without asking about the folder.
  const bool writable = !save_failed_ && platform::may_create_files_in(platform::path_from_utf8(data_folder_));
  return Json{{"writable", writable}, {"folder", data_folder_}};
}

void HistoryOperations::describe(OperationTable<HistoryOperations>& table) {
  table.add("saveHistory", &HistoryOperations::save);
  table.add("loadHistory", &HistoryOperations::load);
  table.add("getStorageStatus", &HistoryOperations::storage_status);
}

}  // namespace velmo
