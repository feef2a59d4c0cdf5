#include "shell/settings_operations.hpp"

#include <utility>

#include "platform/locations.hpp"
#include "platform/path_text.hpp"

namespace velmo {

SettingsOperations::SettingsOperations(const std::string& settings_file, std::shared_ptr<Desktop> desktop,
                                       std::function<void()> saved)
    : store_(settings::SettingsStore::shared(platform::path_from_utf8(settings_file))),
      desktop_(std::move(desktop)),
      saved_(std::move(saved)) {}

SettingsOperations::Json SettingsOperations::load() const { return store_->record(); }

bool SettingsOperations::save(const Json& record) {
  const bool stored = store_->save(record);
  if (stored && saved_) saved_();
  return stored;
}

SettingsOperations::Json SettingsOperations::schema() const {
  Json described = settings::describe_settings();
  described["reset"] = store_->reset_keys();
  const auto aside = store_->kept_aside();
  described["keptAside"] = aside.empty() ? std::string() : platform::path_to_utf8(aside);
  return described;
}

std::string SettingsOperations::pick_cookie_file() { return desktop_->choose_file(platform::home_folder()); }

void SettingsOperations::describe(OperationTable<SettingsOperations>& table) {
  table.add("getSettings", &SettingsOperations::load);
  table.add("saveSettings", &SettingsOperations::save);
  table.add("getSettingsSchema", &SettingsOperations::schema);
  table.add("pickCookieFile", &SettingsOperations::pick_cookie_file);
}

}  // namespace velmo
