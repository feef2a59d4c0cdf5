/*
 * Keeps one repaired copy of the settings record in memory and answers questions from it under a
 * mutex. The constructor reads the file, repairs bad values through read_settings and moves a file
 * that holds no record aside; save checks, merges and writes the new record, and only then changes
 * the copy. A process-wide table of weak pointers, with a mutex of its own, lets shared find the
 * store that open last made for a path.
 */
#include "settings/settings_store.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include "history/history_store.hpp"

namespace velmo::settings {
namespace {

std::string utc_stamp(std::chrono::system_clock::time_point now) {
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(now - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02ld%02ld%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

// Moves `file` to a name of its own beside it; the new path, or empty when it stayed.
std::filesystem::path move_aside(const std::filesystem::path& file) {
  const std::string base = file.filename().string() + ".broken-" + utc_stamp(std::chrono::system_clock::now());
  for (int count = 1; count <= 100; ++count) {
    std::filesystem::path target = file;
    target.replace_filename(count == 1 ? base : base + "-" + std::to_string(count));
    std::error_code error;
    // symlink_status does not follow links, so a dangling link also counts as taken. The test
    // matters because a rename can replace an existing file, here an earlier copy.
    if (std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found) continue;
    std::filesystem::rename(file, target, error);
    return error ? std::filesystem::path() : target;
  }
  return {};
}

// A regular file that opens for reading: its bytes are what did not read as a record.
bool is_readable_file(const std::filesystem::path& file) {
  std::error_code error;
  // Links are not followed, so a settings file that is itself a link stays in place.
  if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular) return false;
  return std::ifstream(file, std::ios::binary).is_open();
}

}  // namespace

namespace {

struct OpenStores {
  std::mutex mutex;
  // Weak pointers, so the table keeps no store alive. Paths are compared as written, so two
  // spellings of one file get a store each.
  std::map<std::filesystem::path, std::weak_ptr<SettingsStore>> by_file;
};

OpenStores& open_stores() {
  static OpenStores stores;
  return stores;
}

}  // namespace

std::shared_ptr<SettingsStore> SettingsStore::open(const std::filesystem::path& file) {
  auto store = std::make_shared<SettingsStore>(file);
  auto& stores = open_stores();
  const std::lock_guard lock(stores.mutex);
  stores.by_file[file] = store;
  return store;
}

std::shared_ptr<SettingsStore> SettingsStore::shared(const std::filesystem::path& file) {
  auto& stores = open_stores();
  {
    // The lock ends with this block because open() takes the same mutex, which is not recursive;
    // holding it across that call would deadlock.
    const std::lock_guard lock(stores.mutex);
    if (auto store = stores.by_file[file].lock()) return store;
  }
  return open(file);
}

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {
  auto stored = history::read_stored_json(file_);
  if (stored && stored->is_object()) {
    // Repairs stay in memory; the file keeps its own text until the next save.
    auto read = read_settings(*stored);
    kept_ = std::move(read.record);
    reset_ = std::move(read.reset);
    return;
  }
  kept_ = Json::object();
  // A missing file, a folder or one that cannot be opened is left where it is.
  if (is_readable_file(file_)) kept_aside_ = move_aside(file_);
}

Json SettingsStore::record() const {
  const std::lock_guard lock(mutex_);
  return with_defaults(kept_);
}

DownloadOptions SettingsStore::options() const {
  const std::lock_guard lock(mutex_);
  return options_of(kept_);
}

UpdateSettings SettingsStore::update_settings() const {
  const std::lock_guard lock(mutex_);
  return update_settings_of(kept_);
}

int SettingsStore::concurrent_downloads() const {
  const std::lock_guard lock(mutex_);
  return concurrent_downloads_of(kept_);
}

std::vector<std::string> SettingsStore::reset_keys() const {
  const std::lock_guard lock(mutex_);
  return reset_;
}

std::filesystem::path SettingsStore::kept_aside() const {
  const std::lock_guard lock(mutex_);
  return kept_aside_;
}

bool SettingsStore::save(const Json& record) noexcept {
  try {
    if (!record.is_object() || !read_settings(record).reset.empty()) return false;
    const std::lock_guard lock(mutex_);
    // Only top-level keys are carried over: with {"proxy": "", "quality": "best"} kept, saving
    // {"quality": "720"} still stores the proxy key, but a record with cookies replaces that whole
    // group.
    Json merged = record;
    for (const auto& [key, value] : kept_.items())
      if (!merged.contains(key)) merged[key] = value;
    // The lock is held through the write, so the file and kept_ take saves in the same order.
    if (!history::write_stored_json(file_, merged)) return false;
    kept_ = std::move(merged);
    reset_.clear();
    return true;
  } catch (const std::exception&) {
    // Memory exhaustion: nothing was stored.
    return false;
  }
}

}  // namespace velmo::settings
