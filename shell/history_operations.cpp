/*
 * Turns the page's history requests into calls on one HistoryList and its results back into JSON.
 * The constructor creates the list and hands it to the report channel together with the data
 * folder, so both sides work on the same list. Offsets, counts and ids are checked as whole
 * numbers before the list is touched. Each operation that changes the list then looks for a first
 * failed save, which is told to the page through the same channel.
 */
#include "shell/history_operations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include "platform/durable_file.hpp"
#include "platform/path_text.hpp"

namespace velmo {
namespace {

// A whole number from 0 up, as the page passes one; `what` names it in the refusal.
std::uint64_t whole_number(const nlohmann::ordered_json& value, const char* what) {
  // Unsigned values go first: is_number_integer holds for them too, and one above 2^63 - 1 read as
  // int64 would come out negative and be refused.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 3.0 passes as 3, while 3.5, -1.0 and NaN fall through to the refusal. From 1.8e19 up the
    // answer is the largest uint64, because casting a double of 2^64 or more is undefined.
    if (number >= 0 && std::floor(number) == number)
      return number < 1.8e19 ? static_cast<std::uint64_t>(number) : std::numeric_limits<std::uint64_t>::max();
  }
  throw std::invalid_argument(std::string(what) + "应为不小于 0 的整数");
}

std::size_t bounded(std::uint64_t number) {
  // Clamps instead of truncating: with a 32-bit size_t, 5000000000 becomes 4294967295 and not
  // 705032704.
  return static_cast<std::size_t>(std::min<std::uint64_t>(number, std::numeric_limits<std::size_t>::max()));
}

nlohmann::ordered_json item_record(const history::ListedItem& listed) {
  nlohmann::ordered_json record{{"id", listed.id},          {"file", listed.item.file},     {"size", listed.item.size},
                                {"time", listed.item.time}, {"folder", listed.item.folder}, {"path", listed.item.path}};
  if (!listed.item.extras.empty()) record["extras"] = listed.item.extras;
  return record;
}

}  // namespace

HistoryOperations::HistoryOperations(const std::string& history_file, std::string data_folder,
                                     std::shared_ptr<ReportChannel> channel)
    : data_folder_(std::move(data_folder)),
      channel_(std::move(channel)),
      list_(std::make_shared<history::HistoryList>(platform::path_from_utf8(history_file))) {
  // Uses the members, since both parameters have been moved from by now.
  channel_->keep_history(list_, data_folder_);
}

HistoryOperations::Json HistoryOperations::page(const Json& offset, const Json& count, const std::string& search) {
  const std::size_t from = bounded(whole_number(offset, "起始位置"));
  const std::size_t most = bounded(whole_number(count, "条数"));
  const history::HistoryPage found = list_->page(from, most, search);
  Json items = Json::array();
  for (const auto& listed : found.items) items.push_back(item_record(listed));
  Json answer{{"total", found.total}, {"matching", found.matching}, {"items", std::move(items)}};
  if (std::string kept = list_->take_kept_aside(); !kept.empty()) answer["keptAside"] = std::move(kept);
  return answer;
}

HistoryOperations::Json HistoryOperations::remove(const Json& id) {
  const bool removed = list_->remove(whole_number(id, "记录编号"));
  tell_failed_save();
  return Json{{"removed", removed}, {"total", list_->size()}};
}

void HistoryOperations::clear() {
  list_->clear();
  tell_failed_save();
}

void HistoryOperations::save(const Json& items) {
  list_->replace(items);
  tell_failed_save();
}

HistoryOperations::Json HistoryOperations::load() const { return list_->stored_value(); }

HistoryOperations::Json HistoryOperations::storage_status() const {
  // After a failed save the folder is not tried at all; otherwise the answer depends on whether
  // files may be created there now.
  const bool writable = !list_->save_failed() && platform::may_create_files_in(platform::path_from_utf8(data_folder_));
  return Json{{"writable", writable}, {"folder", data_folder_}};
}

// Said once a run: a page told at every save would repeat the same warning.
void HistoryOperations::tell_failed_save() {
  if (list_->first_failed_save()) channel_->run(ScriptCall("showStorageProblem").arg(data_folder_));
}

void HistoryOperations::describe(OperationTable<HistoryOperations>& table) {
  table.add("saveHistory", &HistoryOperations::save);
  table.add("loadHistory", &HistoryOperations::load);
  table.add("getStorageStatus", &HistoryOperations::storage_status);
  table.add("getHistoryPage", &HistoryOperations::page);
  table.add("removeHistoryItem", &HistoryOperations::remove);
  table.add("clearHistory", &HistoryOperations::clear);
}

}  // namespace velmo
