#include "shell/settings_operations.hpp"

#include <utility>

#include "platform/locations.hpp"
#include "platform/path_text.hpp"
#include "settings/settings_store.hpp"

namespace velmo {

SettingsOperations::SettingsOperations(std::string settings_file, std::shared_ptr<Desktop> desktop,
                                       std::function<void()> saved)
    : settings_file_(std::move(settings_file)), desktop_(std::move(desktop)), saved_(std::move(saved)) {}

SettingsOperations::Json SettingsOperations::load() const {
  Json record = settings::load_settings(platform::path_from_utf8(settings_file_));
  // The page shows the queue's and the extras' choices only when the record names them.
  if (!record.contains("concurrentDownloads")) record["concurrentDownloads"] = settings::kDefaultConcurrentDownloads;
  if (!record.contains("extras")) record["extras"] = settings::default_extras();
  return record;
}

bool SettingsOperations::save(const Json& record) {
  const bool stored = settings::save_settings(platform::path_from_utf8(settings_file_), record);
  if (stored && saved_) saved_();
  return stored;
}

std::string SettingsOperations::pick_cookie_file() { return desktop_->choose_file(platform::home_folder()); }

void SettingsOperations::describe(OperationTable<SettingsOperations>& table) {
  table.add("getSettings", &SettingsOperations::load);
  table.add("saveSettings", &SettingsOperations::save);
  table.add("pickCookieFile", &SettingsOperations::pick_cookie_file);
}

}  // namespace velmo
