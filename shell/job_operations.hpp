#pragma once
// The downloads the page starts and cancels: download, downloadChoosingParts,
// downloadListItem, cancel.
//
// Threads: any thread except the UI thread; several at once are fine. cancel and
// cancel_all block until the jobs have ended and been cleaned up.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/job.hpp"
#include "engine/job_registry.hpp"
#include "engine/name_claims.hpp"
#include "settings/settings_store.hpp"
#include "shell/operation_table.hpp"
#include "shell/report_channel.hpp"
#include "shell/site_account.hpp"
#include "shell/start_answer.hpp"
#include "shell/update_gate.hpp"
#include "shell/ytdlp_maintenance.hpp"

namespace velmo {

class JobOperations {
 public:
  // `default_folder` stands in for a blank folder; the download options at every start
  // are the ones the settings store of `settings_file` holds then; `probe_limit` bounds every job's probe run. In the
  // account's mode a job gets the session `account` keeps, or runs as a guest.
  JobOperations(std::string default_folder, const std::string& settings_file, unsigned no_window,
                std::chrono::milliseconds probe_limit, std::shared_ptr<ReportChannel> channel,
                std::shared_ptr<UpdateGate> gate, std::shared_ptr<YtdlpMaintenance> maintenance,
                std::shared_ptr<SiteAccount> account);

  // Starts a job in the background, or queues it while as many run as the settings'
  // concurrentDownloads allow. An unknown identifier, or a download refused while
  // yt-dlp updates, answers ok false; a folder that cannot be made throws.
  // With PartsHandling::offer_to_page a video in several parts ends its job with the
  // page call chooseParts instead of being downloaded.
  // With `playlist_item` the job downloads only that item (1 for the first) of the
  // list or the video at `url`.
  StartAnswer download(const std::string& url, bool audio, const std::string& folder,
                       PartsHandling parts = PartsHandling::download_each, int playlist_item = 0);
  // Takes the settings' concurrentDownloads from now on: a higher one starts waiting jobs at once.
  void apply_download_limit();
  // Stops the job (see JobRegistry::cancel); false for an unknown or ended job.
  bool cancel(JobId id);
  // Jobs that have not ended, and stopping them all before the program ends.
  std::size_t running() const;
  void cancel_all();

  static void describe(OperationTable<JobOperations>& table);

 private:
  std::string default_folder_;
  std::shared_ptr<settings::SettingsStore> settings_;
  unsigned no_window_;
  std::chrono::milliseconds probe_limit_;
  std::shared_ptr<ReportChannel> channel_;
  std::shared_ptr<UpdateGate> gate_;
  std::shared_ptr<YtdlpMaintenance> maintenance_;
  std::shared_ptr<SiteAccount> account_;
  // One for the program's run: every job's names, whatever folder it writes to.
  std::shared_ptr<NameClaims> names_ = std::make_shared<NameClaims>();
  JobRegistry jobs_;
};

}  // namespace velmo
