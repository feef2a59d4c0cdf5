#pragma once
// The bridge class: every operation the page may call (lower camel case), with
// what it needs to do its work. One instance per run, made by main.
//
// Threads: every operation may be called from any thread except the UI thread
// (pickFolder blocks until its dialog closes); several at once are fine.
// Failures: download, pickFolder, openFolder and openFile throw std::exception
// subclasses whose what() the page shows; saveHistory, loadHistory, getSettings and
// saveSettings never throw. pickCookieFile blocks and throws like pickFolder.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/desktop.hpp"
#include "shell/report_channel.hpp"
#include "shell/startup_settings.hpp"

namespace velmo {

struct DownloadAnswer {
  bool ok = false;
  std::string msg;

  bool operator==(const DownloadAnswer&) const = default;
};

class Api {
 public:
  using Json = nlohmann::ordered_json;

  // `probe_limit` bounds the probe run of every job.
  Api(StartupSettings settings, std::shared_ptr<ReportChannel> channel, std::shared_ptr<Desktop> desktop,
      std::chrono::milliseconds probe_limit = std::chrono::seconds(120));

  DownloadAnswer download(const std::string& url, bool audio, const std::string& outdir);
  std::string getDefaultPath() const;
  std::string pickFolder();
  void openFolder(const std::string& path = "");
  void openFile(const std::string& path);
  void saveHistory(const Json& items);
  Json loadHistory();
  // The stored settings record, defaults filled in. Never throws.
  Json getSettings();
  // Stores a valid record (see settings/settings_store.hpp); false when refused or
  // not written. The next download uses what was stored. Never throws.
  bool saveSettings(const Json& record);
  // Blocks like pickFolder; the chosen file's path, or empty text. Only the path is
  // ever used: the file is not opened here.
  std::string pickCookieFile();

  const StartupSettings& settings() const { return settings_; }

 private:
  StartupSettings settings_;
  std::shared_ptr<ReportChannel> channel_;
  std::shared_ptr<Desktop> desktop_;
  std::chrono::milliseconds probe_limit_;
};

}  // namespace velmo
