#pragma once
// The bridge class: every operation the page may call (lower camel case), with
// what it needs to do its work. One instance per run, made by main.
//
// Threads: every operation may be called from any thread except the UI thread
// (pickFolder blocks until its dialog closes); several at once are fine.
// Failures: download, pickFolder, openFolder and openFile throw std::exception
// subclasses whose what() the page shows; saveHistory, loadHistory, getSettings,
// saveSettings and getStorageStatus never throw. pickCookieFile blocks and throws
// like pickFolder. The first failed saveHistory of a run calls the page
// function showStorageProblem(folder) through the report channel.
// cancel and cancel_all block until the jobs have ended and been cleaned up.
// getTools, updateTool and installFfmpeg never throw; start_tool_check is for main, once the page
// has loaded.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/job_registry.hpp"
#include "shell/desktop.hpp"
#include "shell/report_channel.hpp"
#include "shell/startup_settings.hpp"
#include "shell/update_gate.hpp"
#include "shell/ytdlp_maintenance.hpp"

namespace velmo {

struct DownloadAnswer {
  bool ok = false;
  std::string msg;
  std::optional<JobId> id = std::nullopt;  // the started job's number

  bool operator==(const DownloadAnswer&) const = default;
};

class Api {
 public:
  using Json = nlohmann::ordered_json;

  // `probe_limit` bounds the probe run of every job. `maintenance` adjusts how yt-dlp
  // is kept (tests point it at a replica of the release host).
  Api(StartupSettings settings, std::shared_ptr<ReportChannel> channel, std::shared_ptr<Desktop> desktop,
      std::chrono::milliseconds probe_limit = std::chrono::seconds(120),
      const std::function<void(MaintenanceSettings&)>& maintenance = {});

  // With PartsHandling::OfferToPage a video in several parts ends its job with the
  // page call chooseParts instead of being downloaded.
  DownloadAnswer download(const std::string& url, bool audio, const std::string& outdir,
                          PartsHandling parts = PartsHandling::DownloadEach);
  std::string getDefaultPath() const;
  std::string pickFolder();
  void openFolder(const std::string& path = "");
  void openFile(const std::string& path);
  void saveHistory(const Json& items);
  Json loadHistory();
  // Asks the program to stop every job and end (the handler given to on_quit does it).
  void quit();

  // Once, before any bridge call: what quit does. It is called on the caller's thread.
  void on_quit(std::function<void()> handler) { quit_handler_ = std::move(handler); }

  // Stops job `id` (see JobRegistry::cancel); false for an unknown or ended job.
  bool cancel(JobId id);

  // For the window: jobs that have not ended, and stopping them all before the end.
  std::size_t running_jobs() const;
  void cancel_all();
  // {"writable": whether the history can be kept, "folder": the folder it is kept in}.
  Json getStorageStatus() const;
  // The latest tool check's record, null before the first has ended.
  Json getTools() const;
  // Installs or updates Velmo's own copy of yt-dlp in the background (where the
  // platform has none: yt-dlp's self-update); refused while a download runs.
  DownloadAnswer updateTool();
  // Fetches Velmo's own ffmpeg in the background where the platform has a build for
  // it; refused while a download runs.
  DownloadAnswer installFfmpeg();
  // Goes back to the kept previous version of Velmo's copy, in the background.
  DownloadAnswer rollbackTool();
  // Blocks like pickFolder while the user picks a release file (SHA2-256SUMS and its
  // .sig beside it), then installs it in the background. A cancelled dialog answers
  // ok false with empty msg.
  DownloadAnswer installToolFromFile();

  // Starts the tool check in the background, then the automatic update when due; the
  // page hears of it through setTools.
  void start_tool_check();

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
  std::function<void()> quit_handler_;
  JobRegistry jobs_;
  std::atomic<bool> save_failed_{false};
  std::shared_ptr<UpdateGate> update_gate_ = std::make_shared<UpdateGate>();
  std::shared_ptr<YtdlpMaintenance> maintenance_;
};

}  // namespace velmo
