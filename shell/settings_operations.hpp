#pragma once
// The user's stored settings (quality, cookies, proxy, updates): getSettings,
// saveSettings, getSettingsSchema, pickCookieFile.
//
// Threads: any thread except the UI thread (pick_cookie_file blocks until its dialog
// closes). load, save and schema never throw; pick_cookie_file throws like Desktop.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "settings/settings_store.hpp"
#include "shell/desktop.hpp"
#include "shell/operation_table.hpp"

namespace velmo {

class SettingsOperations {
 public:
  using Json = nlohmann::ordered_json;

  // `saved`, when given, runs after each record that was stored, on the saving thread.
  SettingsOperations(const std::string& settings_file, std::shared_ptr<Desktop> desktop,
                     std::function<void()> saved = {});

  // The store's record, defaults filled in (concurrentDownloads and extras too).
  Json load() const;
  // Stores a valid record (see settings/settings_store.hpp); false when refused or
  // not written. The next download uses what was stored.
  bool save(const Json& record);
  // settings::describe_settings() with what the page says once at start: "reset",
  // the keys that took their defaults, and "keptAside", where an unreadable file
  // was moved ("" when none was).
  Json schema() const;
  // The chosen file's path, or empty text. Only the path is ever used: the file is
  // not opened here.
  std::string pick_cookie_file();

  static void describe(OperationTable<SettingsOperations>& table);

 private:
  std::shared_ptr<settings::SettingsStore> store_;
  std::shared_ptr<Desktop> desktop_;
  std::function<void()> saved_;
};

}  // namespace velmo
