#pragma once
// The composition root of the bridge: builds each feature the page reaches, with the
// state they share (settings, report channel, desktop, update gate, yt-dlp and ffmpeg
// maintenance), and keeps what the window and main need. One instance per run, made
// by main. The page's operations are registered by the features themselves (see
// describe and shell/bridge.hpp).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/http_client.hpp"
#include "settings/settings_store.hpp"
#include "shell/account_operations.hpp"
#include "shell/desktop.hpp"
#include "shell/desktop_operations.hpp"
#include "shell/history_operations.hpp"
#include "shell/job_operations.hpp"
#include "shell/link_operations.hpp"
#include "shell/operation_table.hpp"
#include "shell/report_channel.hpp"
#include "shell/settings_operations.hpp"
#include "shell/site_account.hpp"
#include "shell/startup_settings.hpp"
#include "shell/tool_operations.hpp"
#include "shell/update_gate.hpp"
#include "shell/ytdlp_maintenance.hpp"

namespace velmo {

class Api {
 public:
  // `probe_limit` bounds the probe run of every job. `maintenance` adjusts how yt-dlp
  // is kept (tests point it at a replica of the release host); `site_trust` lets the
  // account's requests and the short links' reach a replica of the site (tests only).
  Api(StartupSettings settings, std::shared_ptr<ReportChannel> channel, std::shared_ptr<Desktop> desktop,
      std::chrono::milliseconds probe_limit = std::chrono::seconds(120),
      const std::function<void(MaintenanceSettings&)>& maintenance = {}, platform::HttpTestTrust site_trust = {});
  // The features reach each other through this object: it stays where it was made.
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

  // For the window and main: jobs that have not ended, stopping them all before the
  // end (blocks until they are cleaned up), what the page's quit does (once, before
  // any bridge call; called on the caller's thread), and the tool check once the page
  // has loaded (the page hears of it through setTools).
  std::size_t running_jobs() const { return jobs_.running(); }
  void cancel_all() { jobs_.cancel_all(); }
  void on_quit(std::function<void()> handler) { desktop_.on_quit(std::move(handler)); }
  void start_tool_check() { tools_.start_check(); }
  // Ends the QR code login and the account's checks before the program ends; no
  // request to the site follows.
  void stop_account() { account_->stop(); }

  const StartupSettings& settings() const { return settings_; }

  JobOperations& jobs() { return jobs_; }
  DesktopOperations& desktop() { return desktop_; }
  HistoryOperations& history() { return history_; }
  ToolOperations& tools() { return tools_; }
  SettingsOperations& stored_settings() { return stored_settings_; }
  SiteAccount& account() { return *account_; }

  // Every feature's operations, in the order the page's bridge object lists them.
  static void describe(OperationTable<Api>& table);

 private:
  StartupSettings settings_;
  // Read before the features that share it are made.
  std::shared_ptr<settings::SettingsStore> settings_store_;
  std::shared_ptr<UpdateGate> update_gate_ = std::make_shared<UpdateGate>();
  std::shared_ptr<YtdlpMaintenance> maintenance_;
  std::shared_ptr<SiteAccount> account_;
  JobOperations jobs_;
  DesktopOperations desktop_;
  HistoryOperations history_;
  ToolOperations tools_;
  SettingsOperations stored_settings_;
  AccountOperations account_operations_;
  LinkOperations links_;
};

}  // namespace velmo
