/*
 * Builds the page's features in one constructor and wires them to the state they share. Settings
 * come first, then tool upkeep and the site account, then the operation classes that use them;
 * describe registers each feature's operations through its member of Api.
 */
#include "shell/api.hpp"

#include <utility>

#include "platform/ffmpeg_builds.hpp"
#include "platform/locations.hpp"
#include "platform/path_text.hpp"

namespace velmo {
namespace {

std::shared_ptr<YtdlpMaintenance> make_maintenance(const StartupSettings& settings,
                                                   std::shared_ptr<ReportChannel> channel,
                                                   std::shared_ptr<UpdateGate> gate,
                                                   const std::function<void(MaintenanceSettings&)>& adjust) {
  MaintenanceSettings kept;
  kept.check = ToolCheckSettings{settings.ytdlp, settings.ffmpeg, platform::environment_variable("PATH"),
                                 settings.no_window_flag};
  kept.tools_folder = platform::join_path(settings.app_dir, "yt-dlp");
  kept.ffmpeg_build = platform::ffmpeg_build();
  kept.ffmpeg_folder = platform::join_path(settings.app_dir, "ffmpeg");
  kept.settings_file = settings.settings_file;
  // Runs last, so it can change each value set above; an empty function is skipped.
  if (adjust) adjust(kept);
  return std::make_shared<YtdlpMaintenance>(std::move(kept), std::move(channel), std::move(gate));
}

}  // namespace

// Members are made in the order the header declares them, and the moves depend on it: `channel` is
// copied until history_ moves it away, `desktop` until stored_settings_ and `site_trust` until
// links_. settings_store_ is opened before the features and held here, so SettingsStore::shared
// finds it for the same path. The callback uses jobs_, which is declared before stored_settings_
// and so outlives it.
Api::Api(StartupSettings settings, std::shared_ptr<ReportChannel> channel, std::shared_ptr<Desktop> desktop,
         std::chrono::milliseconds probe_limit, const std::function<void(MaintenanceSettings&)>& maintenance,
         platform::HttpTestTrust site_trust)
    : settings_(std::move(settings)),
      settings_store_(settings::SettingsStore::open(platform::path_from_utf8(settings_.settings_file))),
      maintenance_(make_maintenance(settings_, channel, update_gate_, maintenance)),
      account_(std::make_shared<SiteAccount>(settings_.app_dir, settings_.settings_file, channel, site_trust)),
      jobs_(settings_.default_out, settings_.settings_file, settings_.no_window_flag, probe_limit, channel,
            update_gate_, maintenance_, account_),
      desktop_(settings_.default_out, desktop),
      history_(settings_.history_file, settings_.app_dir, std::move(channel)),
      tools_(maintenance_, desktop),
      stored_settings_(settings_.settings_file, std::move(desktop), [this] { jobs_.apply_download_limit(); }),
      account_operations_(account_),
      links_(settings_.settings_file, std::move(site_trust)) {}

void Api::describe(OperationTable<Api>& table) {
  table.include(&Api::jobs_, &JobOperations::describe);
  table.include(&Api::desktop_, &DesktopOperations::describe);
  table.include(&Api::history_, &HistoryOperations::describe);
  table.include(&Api::tools_, &ToolOperations::describe);
  table.include(&Api::stored_settings_, &SettingsOperations::describe);
  table.include(&Api::account_operations_, &AccountOperations::describe);
  table.include(&Api::links_, &LinkOperations::describe);
}

}  // namespace velmo
