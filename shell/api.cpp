#include "shell/api.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/identifier.hpp"
#include "history/history_store.hpp"
#include "platform/durable_file.hpp"
#include "platform/ffmpeg_builds.hpp"
#include "platform/locations.hpp"
#include "platform/path_text.hpp"
#include "settings/settings_store.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

const char* const kRefusedWhileUpdating = "yt-dlp 正在更新，请等更新结束后再开始下载";

// The trimmed folder text, or the default folder; created with its parents.
// Throws std::filesystem::filesystem_error when it cannot be created.
std::string prepare_folder(const std::string& text, const std::string& default_folder) {
  // A NUL would cut the path short in every system call and child argument.
  if (text.find('\0') != std::string::npos) throw std::invalid_argument("文件夹路径含有空字符");
  std::string folder(text::trim(text));
  if (folder.empty()) folder = default_folder;
  std::filesystem::create_directories(platform::path_from_utf8(folder));
  return folder;
}

}  // namespace

Api::Api(StartupSettings settings, std::shared_ptr<ReportChannel> channel, std::shared_ptr<Desktop> desktop,
         std::chrono::milliseconds probe_limit, const std::function<void(MaintenanceSettings&)>& maintenance)
    : settings_(std::move(settings)),
      channel_(std::move(channel)),
      desktop_(std::move(desktop)),
      probe_limit_(probe_limit) {
  MaintenanceSettings kept;
  kept.check =
      ToolCheckSettings{settings_.YTDLP, settings_.FFMPEG, platform::environment_variable("PATH"), settings_.NO_WINDOW};
  kept.tools_folder = platform::join_path(settings_.APP_DIR, "yt-dlp");
  kept.ffmpeg_build = platform::ffmpeg_build();
  kept.ffmpeg_folder = platform::join_path(settings_.APP_DIR, "ffmpeg");
  kept.settings_file = settings_.SETTINGS_FILE;
  if (maintenance) maintenance(kept);
  maintenance_ = std::make_shared<YtdlpMaintenance>(std::move(kept), channel_, update_gate_);
}

DownloadAnswer Api::download(const std::string& url, bool audio, const std::string& outdir, PartsHandling parts) {
  std::string folder = prepare_folder(outdir, settings_.DEFAULT_OUT);
  auto link = url.find('\0') == std::string::npos ? _resolve(url) : std::nullopt;
  if (!link) return DownloadAnswer{false, "无法识别的视频标识: " + url};
  JobTools tools{maintenance_->ytdlp_in_use(), maintenance_->ffmpeg_in_use(), settings_.NO_WINDOW, probe_limit_,
                 settings::load_options(platform::path_from_utf8(settings_.SETTINGS_FILE))};
  if (!update_gate_->try_start_download()) return DownloadAnswer{false, kRefusedWhileUpdating};
  // The job holds the channel, so reports stay deliverable whatever outlives whom.
  auto started = jobs_.start(JobRequest{std::move(*link), std::move(folder), audio, parts}, tools, channel_,
                             [gate = update_gate_] { gate->download_ended(); });
  if (auto* error = std::get_if<std::string>(&started)) {
    update_gate_->download_ended();
    return DownloadAnswer{false, *error};
  }
  return DownloadAnswer{true, "started", std::get<JobId>(started)};
}

bool Api::cancel(JobId id) { return jobs_.cancel(id); }

std::size_t Api::running_jobs() const { return jobs_.running(); }

void Api::cancel_all() { jobs_.cancel_all(); }

std::string Api::getDefaultPath() const { return settings_.DEFAULT_OUT; }

std::string Api::pickFolder() { return desktop_->choose_folder(settings_.DEFAULT_OUT); }

void Api::openFolder(const std::string& path) { desktop_->open_path(prepare_folder(path, settings_.DEFAULT_OUT)); }

void Api::openFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || path.find('\0') != std::string::npos ||
      !std::filesystem::exists(platform::path_from_utf8(path), ec))
    return;
  desktop_->open_path(path);
}

void Api::saveHistory(const Json& items) {
  if (history::save_history(platform::path_from_utf8(settings_.HISTORY_FILE), items)) return;
  // Said once a run: a page told at every save would repeat the same warning.
  if (!save_failed_.exchange(true)) channel_->run(ScriptCall("showStorageProblem").arg(settings_.APP_DIR));
}

Api::Json Api::loadHistory() { return history::load_history(platform::path_from_utf8(settings_.HISTORY_FILE)); }

void Api::quit() {
  if (!quit_handler_) throw std::runtime_error("此功能暂不可用");
  quit_handler_();
}

Api::Json Api::getStorageStatus() const {
  const bool writable = !save_failed_ && platform::may_create_files_in(platform::path_from_utf8(settings_.APP_DIR));
  return Json{{"writable", writable}, {"folder", settings_.APP_DIR}};
}

Api::Json Api::getTools() const { return maintenance_->latest(); }

namespace {

DownloadAnswer started_or(const std::optional<std::string>& refusal) {
  return refusal ? DownloadAnswer{false, *refusal} : DownloadAnswer{true, "started"};
}

}  // namespace

DownloadAnswer Api::updateTool() { return started_or(maintenance_->update()); }

DownloadAnswer Api::installFfmpeg() { return started_or(maintenance_->install_ffmpeg()); }

DownloadAnswer Api::rollbackTool() { return started_or(maintenance_->roll_back()); }

DownloadAnswer Api::installToolFromFile() {
  const std::string chosen = desktop_->choose_file(platform::home_folder());
  if (chosen.empty()) return DownloadAnswer{false, ""};
  return started_or(maintenance_->install_from_file(chosen));
}

void Api::start_tool_check() { maintenance_->start(); }
Api::Json Api::getSettings() { return settings::load_settings(platform::path_from_utf8(settings_.SETTINGS_FILE)); }

bool Api::saveSettings(const Json& record) {
  return settings::save_settings(platform::path_from_utf8(settings_.SETTINGS_FILE), record);
}

std::string Api::pickCookieFile() { return desktop_->choose_file(platform::home_folder()); }

}  // namespace velmo
