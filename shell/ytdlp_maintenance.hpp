#pragma once
// Keeping yt-dlp and ffmpeg usable: the tool check at start, Velmo's own yt-dlp
// installed, updated (by the user, or automatically at most once a day) and rolled
// back, Velmo's own ffmpeg installed where the system has none to offer, and which
// tools the downloads run. Installs and downloads never overlap (UpdateGate).
//
// The page hears of it through setTools (each check), toolInstallProgress(record)
// and toolInstallEnd(record) where it defines them (each record's "tool" is "ytdlp"
// or "ffmpeg"), and, for pages that know only yt-dlp's own update, of yt-dlp's runs
// through toolUpdate(line) and toolUpdateEnd(status, error).
//
// Threads: every operation may be called from any thread but the UI thread; the
// work runs on threads of its own, and the starters answer at once.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/ffmpeg_builds.hpp"
#include "platform/ytdlp_builds.hpp"
#include "settings/settings_store.hpp"
#include "shell/report_channel.hpp"
#include "shell/update_gate.hpp"
#include "tools/ffmpeg_installer.hpp"
#include "tools/tool_check.hpp"
#include "tools/ytdlp_updater.hpp"

namespace velmo {

struct MaintenanceSettings {
  ToolCheckSettings check;        // the yt-dlp found at start, ffmpeg, PATH, limits
  std::string tools_folder;       // where Velmo's copy lives: <data folder>/yt-dlp
  std::string settings_file;      // its store gives each operation the proxy, mirror and automatic updates
  bool updater_available = true;  // false: the platform has no updater; updates run yt-dlp -U
  // The ffmpeg build Velmo fetches here, nothing where the system provides ffmpeg; and
  // where its copy lives (<data folder>/ffmpeg; empty: no copy of its own is looked for).
  std::optional<platform::FfmpegBuild> ffmpeg_build = platform::ffmpeg_build();
  std::string ffmpeg_folder;
  platform::HttpTestTrust trust;            // tests only
  const openpgp::PublicKey* key = nullptr;  // tests only; nullptr: the pinned key
};

// Held by shared_ptr: its threads keep it alive for as long as they run.
class YtdlpMaintenance : public std::enable_shared_from_this<YtdlpMaintenance> {
 public:
  using Json = nlohmann::ordered_json;

  YtdlpMaintenance(MaintenanceSettings settings, std::shared_ptr<ReportChannel> channel,
                   std::shared_ptr<UpdateGate> gate);

  ToolCommand ytdlp_in_use() const { return check_->ytdlp_in_use(); }
  std::string ffmpeg_in_use() const { return check_->ffmpeg_in_use(); }
  Json latest() const { return check_->latest(); }

  // The check, then the automatic update when Velmo has a copy of its own, the user
  // has not turned it off and the last look is a day old.
  void start();
  // Each answers nothing when the work started, else why it did not.
  std::optional<std::string> update();
  std::optional<std::string> roll_back();
  // `asset` is the release file the user picked; SHA2-256SUMS and SHA2-256SUMS.sig
  // must be in the same folder.
  std::optional<std::string> install_from_file(const std::string& asset);
  // Fetches Velmo's own ffmpeg.
  std::optional<std::string> install_ffmpeg();

  // Blocking forms, for the threads above and for tests.
  void check_and_update_when_due();
  UpdateOutcome run_update(bool automatic);
  UpdateOutcome run_ffmpeg_install();

 private:
  enum class Tool { ytdlp, ffmpeg };
  YtdlpUpdater updater() const;
  FfmpegInstaller ffmpeg_installer() const;
  std::optional<std::string> start_exclusive(std::function<void()> work, Tool tool = Tool::ytdlp);
  struct ProgressPace {
    std::string phase;
    std::chrono::steady_clock::time_point sent;
  };
  void report_progress(const UpdateProgress& progress, bool automatic, ProgressPace& pace, Tool tool = Tool::ytdlp);
  void report_end(const UpdateOutcome& outcome, bool automatic, Tool tool = Tool::ytdlp);
  bool automatic_update_wanted() const;

  MaintenanceSettings settings_;
  std::shared_ptr<settings::SettingsStore> stored_settings_;
  std::shared_ptr<ReportChannel> channel_;
  std::shared_ptr<UpdateGate> gate_;
  std::shared_ptr<ToolCheck> check_;
};

}  // namespace velmo
