#pragma once
// The settings file (settings/settings_schema.hpp), read once when the store is made
// and again only through its own saves: every feature asks the store, never the
// file. A file changed by another program while Velmo runs counts from the next start.
//
// A key whose value is unusable takes its default and is named in reset_keys(); a
// file that holds no record at all (it does not parse, starts with a byte-order mark,
// is not UTF-8, is nested deeper than 512 levels, or is no object) is moved aside to
// "settings.json.broken-<UTC date and time>" (with "-2", "-3" … when taken), and the
// defaults apply. A missing file, a folder, or a file that cannot be opened stays
// where it is, with the defaults.
//
// Threads: every member may be called from any thread; saves are one at a time, and
// each leaves a whole file.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "settings/settings_schema.hpp"

namespace velmo::settings {

class SettingsStore {
 public:
  // A store that has just read `file`, which shared() gives from now on: a program's
  // start opens it before its features ask for it.
  static std::shared_ptr<SettingsStore> open(const std::filesystem::path& file);
  // The store of `file` last opened while anyone still holds it, else a newly opened one.
  static std::shared_ptr<SettingsStore> shared(const std::filesystem::path& file);

  explicit SettingsStore(std::filesystem::path file);

  // What the page shows: the kept record with with_defaults filled in.
  Json record() const;
  DownloadOptions options() const;
  UpdateSettings update_settings() const;
  int concurrent_downloads() const;

  // The keys that took their defaults when the file was read (empty after a save),
  // and where an unreadable file was moved (empty when none was).
  std::vector<std::string> reset_keys() const;
  std::filesystem::path kept_aside() const;

  // Stores `record` when every known key in it is usable, keeping the keys of the
  // kept record that it lacks; answers whether it was stored. A refused record or a
  // failed write leaves the file and the store as they were. Never throws.
  bool save(const Json& record) noexcept;

 private:
  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  Json kept_;  // the file's record, unusable values replaced by their defaults
  std::vector<std::string> reset_;
  std::filesystem::path kept_aside_;
};

}  // namespace velmo::settings
