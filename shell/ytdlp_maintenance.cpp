/*
 * Checks, installs, updates and rolls back yt-dlp and ffmpeg on background threads. The starters
 * the user calls claim the gate in start_exclusive, which hands the work to a detached thread and
 * answers nothing or the reason for refusing. The work builds a fresh updater or installer from
 * the settings, reports through the channel and ends with a new tool check. run_update and
 * run_ffmpeg_install don't claim the gate themselves, so their caller must hold it. The check's
 * latest record is the state that one step leaves for the next.
 */
#include "shell/ytdlp_maintenance.hpp"

#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/path_text.hpp"
#include "platform/ytdlp_builds.hpp"
#include "tools/python_runtime.hpp"
#include "tools/update_schedule.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A waiting automatic update looks again this often for the downloads to end.
constexpr auto kWaitForDownloads = 30s;
// Download progress reaches the page at most this often; a new phase always does.
constexpr auto kProgressInterval = 100ms;

// failed leaves the switch and shares the last return, so a value outside the enum reads as
// "failed" too.
const char* status_key(UpdateOutcome::Status status) {
  switch (status) {
    case UpdateOutcome::Status::installed:
      return "installed";
    case UpdateOutcome::Status::up_to_date:
      return "up_to_date";
    case UpdateOutcome::Status::rolled_back:
      return "rolled_back";
    case UpdateOutcome::Status::refused:
      return "refused";
    case UpdateOutcome::Status::failed:
      break;
  }
  return "failed";
}

// up_to_date counts as success though nothing was installed, so the page gets status 0 and
// update() may go on to ffmpeg.
bool succeeded(UpdateOutcome::Status status) {
  return status == UpdateOutcome::Status::installed || status == UpdateOutcome::Status::up_to_date ||
         status == UpdateOutcome::Status::rolled_back;
}

// Gives empty text when the part is missing, is no object or holds no string under the key. A null
// record, as before the first check has ended, takes the same path, since find() on it gives
// end().
std::string text_at(const nlohmann::ordered_json& record, const char* part, const char* key) {
  const auto found = record.find(part);
  if (found == record.end() || !found->is_object()) return "";
  const auto value = found->find(key);
  return value != found->end() && value->is_string() ? value->get<std::string>() : "";
}

// As tolerant as text_at: only a JSON true counts, so a number 1 or the text "true" reads as
// false.
bool flag_at(const nlohmann::ordered_json& record, const char* part, const char* key) {
  const auto found = record.find(part);
  if (found == record.end() || !found->is_object()) return false;
  const auto value = found->find(key);
  return value != found->end() && value->is_boolean() && value->get<bool>();
}

std::string without_final_slash(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

// The store's path is read from settings_, not from the moved-from parameter. That relies on
// settings_ being declared before stored_settings_ in the class, because members are initialized
// in declaration order.
YtdlpMaintenance::YtdlpMaintenance(MaintenanceSettings settings, std::shared_ptr<ReportChannel> channel,
                                   std::shared_ptr<UpdateGate> gate)
    : settings_(std::move(settings)),
      stored_settings_(settings::SettingsStore::shared(platform::path_from_utf8(settings_.settings_file))),
      channel_(std::move(channel)),
      gate_(std::move(gate)) {
  ToolCheckSettings check = settings_.check;
  if (settings_.updater_available) {
    // Captures the folder rather than this: update() can hand the ToolCheck to a thread that
    // outlives this object.
    check.managed = [root = platform::path_from_utf8(settings_.tools_folder)] {
      UpdaterConfig config;
      config.root = root;
      return YtdlpUpdater(std::move(config)).current();
    };
  }
  if (!settings_.ffmpeg_folder.empty()) {
    check.managed_ffmpeg = [root = platform::path_from_utf8(settings_.ffmpeg_folder)] {
      FfmpegInstallerConfig config;
      config.root = root;
      return FfmpegInstaller(std::move(config)).current();
    };
    check.ffmpeg_installable = settings_.ffmpeg_build.has_value();
  }
  check_ = std::make_shared<ToolCheck>(std::move(check), channel_);
}

// Built anew for each operation, so a proxy or mirror changed in the settings counts from the next
// one on.
YtdlpUpdater YtdlpMaintenance::updater() const {
  const auto choices = stored_settings_->update_settings();
  UpdaterConfig config;
  config.root = platform::path_from_utf8(settings_.tools_folder);
  config.proxy = choices.proxy;
  if (!choices.mirror.empty()) {
    // A mirror serves the release paths only; GitHub's API is not asked through it.
    config.release_base = without_final_slash(choices.mirror);
    config.api_base.clear();
  }
  if (platform::ytdlp_build_support().runs_zipapp) {
    // The major version is compared on its own, because a high minor of another major would
    // otherwise pass. When no Python fits, config.python keeps its default.
    auto python = find_python(settings_.check.path_variable, settings_.check.no_window);
    if (python && python->major == 3 && python->minor >= kMinimumPythonMinor) config.python = python->path;
  }
  config.no_window = settings_.check.no_window;
  config.key = settings_.key;
  config.trust = settings_.trust;
  return YtdlpUpdater(std::move(config));
}

FfmpegInstaller YtdlpMaintenance::ffmpeg_installer() const {
  FfmpegInstallerConfig config;
  config.root = platform::path_from_utf8(settings_.ffmpeg_folder);
  if (settings_.ffmpeg_build) config.build = *settings_.ffmpeg_build;
  // A yt-dlp release mirror serves yt-dlp's releases only; the proxy serves all.
  config.proxy = stored_settings_->update_settings().proxy;
  config.no_window = settings_.check.no_window;
  config.trust = settings_.trust;
  return FfmpegInstaller(std::move(config));
}

// The object must already be owned by a shared_ptr, or shared_from_this() throws. The captured
// pointer keeps it alive while the detached thread runs. The inner catch is needed because an
// exception leaving a thread's function ends the whole program.
void YtdlpMaintenance::start() {
  try {
    std::thread([self = shared_from_this()] {
      try {
        self->check_and_update_when_due();
      } catch (...) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread there is no check; the page shows the tools as unknown.
  }
}

bool YtdlpMaintenance::automatic_update_wanted() const {
  // The first copy is the user's choice (the banner's button); after that it is kept current.
  UpdaterConfig config;
  config.root = platform::path_from_utf8(settings_.tools_folder);
  return YtdlpUpdater(std::move(config)).current().has_value();
}

void YtdlpMaintenance::check_and_update_when_due() {
  if (settings_.updater_available) updater().clean_leftovers();
  if (!settings_.ffmpeg_folder.empty()) ffmpeg_installer().clean_leftovers();
  // The user's choice as it stands when the check starts, which the page has shown by
  // the time the check's record arrives.
  const auto choices = stored_settings_->update_settings();
  check_->run_check();
  // The check above runs on every platform; only the automatic update needs the updater.
  if (!settings_.updater_available) return;
  if (!choices.automatic || !automatic_update_wanted()) return;
  const fs::path schedule = platform::path_from_utf8(settings_.tools_folder) / "last-check.json";
  if (!update_check_due(schedule, std::chrono::system_clock::now())) return;
  // Waits as long as downloads run, trying again every 30 seconds. If another install holds the
  // gate, it gives up without recording a look, so the update stays due.
  for (;;) {
    const auto start = gate_->try_start_update();
    if (start == UpdateGate::UpdateStart::started) break;
    if (start == UpdateGate::UpdateStart::already_updating) return;
    std::this_thread::sleep_for(kWaitForDownloads);
  }
  // Written only once the gate is held, so quitting during the wait leaves the update due. Written
  // before the run, so a failed update also counts as the look.
  record_update_check(schedule, std::chrono::system_clock::now());
  // Whatever the update throws must not skip update_ended(): with the gate left claimed, every
  // later download and install would be refused.
  try {
    run_update(true);
  } catch (...) {
  }
  gate_->update_ended();
}

UpdateOutcome YtdlpMaintenance::run_update(bool automatic) {
  const std::string in_use = text_at(check_->latest(), "ytdlp", "version");
  // Starts with an empty phase, so the first report with a named phase goes out at once.
  ProgressPace pace;
  UpdateOutcome outcome =
      updater().update(in_use, [&](const UpdateProgress& progress) { report_progress(progress, automatic, pace); });
  // The page hears the result first, then the check's new record of the tools.
  report_end(outcome, automatic);
  check_->run_check();
  return outcome;
}

UpdateOutcome YtdlpMaintenance::run_ffmpeg_install() {
  ProgressPace pace;
  UpdateOutcome outcome = ffmpeg_installer().install(
      [&](const UpdateProgress& progress) { report_progress(progress, false, pace, Tool::ffmpeg); });
  report_end(outcome, false, Tool::ffmpeg);
  check_->run_check();
  return outcome;
}

// Claims the gate on the caller's thread, so a refusal can be answered at once, and releases it on
// the worker. The tool only picks the wording of the refusal; yt-dlp and ffmpeg work exclude each
// other through the same gate.
std::optional<std::string> YtdlpMaintenance::start_exclusive(std::function<void()> work, Tool tool) {
  switch (gate_->try_start_update()) {
    case UpdateGate::UpdateStart::downloads_running:
      return tool == Tool::ffmpeg ? "有下载正在进行，请等全部下载结束后再获取 ffmpeg"
                                  : "有下载正在进行，请等全部下载结束后再更新 yt-dlp";
    case UpdateGate::UpdateStart::already_updating:
      return tool == Tool::ffmpeg ? "正在安装下载工具，请等它结束" : "yt-dlp 正在更新";
    case UpdateGate::UpdateStart::started:
      break;
  }
  try {
    // The gate is captured by its own shared_ptr, so it can be released whatever the work itself
    // keeps alive.
    std::thread([work = std::move(work), gate = gate_] {
      // The gate opens again only after the yt-dlp in use has been checked.
      try {
        work();
      } catch (...) {
      }
      gate->update_ended();
    }).detach();
  } catch (const std::system_error& error) {
    // No thread exists to release the gate, so it is released here before the error is answered.
    gate_->update_ended();
    return error.what();
  }
  return std::nullopt;
}

std::optional<std::string> YtdlpMaintenance::update() {
  // Without the updater the ToolCheck does the update itself, and the thread needs to keep only
  // that object alive.
  if (!settings_.updater_available) return start_exclusive([check = check_] { check->run_update(); });
  return start_exclusive([self = shared_from_this()] {
    // The banner's button on a machine without either tool leaves it with both.
    const auto outcome = self->run_update(false);
    // Reads the record that run_update's closing check has just renewed. ffmpeg is installed
    // directly, under the claim already held; going through install_ffmpeg() would be answered
    // with already_updating.
    if (succeeded(outcome.status) && flag_at(self->check_->latest(), "ffmpeg", "installable"))
      self->run_ffmpeg_install();
  });
}

std::optional<std::string> YtdlpMaintenance::install_ffmpeg() {
  if (!settings_.ffmpeg_build || settings_.ffmpeg_folder.empty()) return "此系统的 ffmpeg 请用系统的软件包安装";
  return start_exclusive([self = shared_from_this()] { self->run_ffmpeg_install(); }, Tool::ffmpeg);
}

std::optional<std::string> YtdlpMaintenance::roll_back() {
  if (!settings_.updater_available) return "此平台暂不支持 Velmo 自带的 yt-dlp";
  return start_exclusive([self = shared_from_this()] {
    self->report_end(self->updater().roll_back(), false);
    self->check_->run_check();
  });
}

std::optional<std::string> YtdlpMaintenance::install_from_file(const std::string& asset) {
  if (!settings_.updater_available) return "此平台暂不支持 Velmo 自带的 yt-dlp";
  const fs::path file = platform::path_from_utf8(asset);
  const fs::path sums = file.parent_path() / "SHA2-256SUMS";
  const fs::path signature = file.parent_path() / "SHA2-256SUMS.sig";
  std::error_code ec;
  // With the error code, a missing file gives false instead of throwing. This looks only for the
  // files' presence, before the gate is claimed; their contents are left to install_from_files.
  if (!fs::is_regular_file(sums, ec) || !fs::is_regular_file(signature, ec))
    return "请把 SHA2-256SUMS 和 SHA2-256SUMS.sig 与所选文件放在同一个文件夹中";
  // The paths are captured by value, since the caller's text may be gone when the thread runs.
  return start_exclusive([self = shared_from_this(), file, sums, signature] {
    const std::string in_use = text_at(self->check_->latest(), "ytdlp", "version");
    self->report_end(self->updater().install_from_files(file, sums, signature, in_use), false);
    self->check_->run_check();
  });
}

void YtdlpMaintenance::report_progress(const UpdateProgress& progress, bool automatic, ProgressPace& pace, Tool tool) {
  const auto now = std::chrono::steady_clock::now();
  const bool new_phase = progress.phase != pace.phase;
  // Drops a report of the same phase that comes too soon. With reports at 0, 40, 99 and 100 ms,
  // those at 0 and 100 are sent: pace.sent moves only on sending, so dropped ones don't push the
  // next one back.
  if (!new_phase && now - pace.sent < kProgressInterval) return;
  pace.phase = progress.phase;
  pace.sent = now;
  Json record{{"phase", progress.phase},
              {"received", progress.received},
              {"total", progress.total ? Json(*progress.total) : Json(nullptr)},
              {"automatic", automatic},
              {"tool", tool == Tool::ffmpeg ? "ffmpeg" : "ytdlp"}};
  channel_->tool_install_progress(record);
  // One line for each change of phase, not for each report of bytes received.
  if (new_phase && !automatic && tool == Tool::ytdlp) channel_->tool_update_line(progress.phase);
}

void YtdlpMaintenance::report_end(const UpdateOutcome& outcome, bool automatic, Tool tool) {
  channel_->tool_install_end(Json{{"status", status_key(outcome.status)},
                                  {"version", outcome.version},
                                  {"message", outcome.message},
                                  {"detail", outcome.detail},
                                  {"automatic", automatic},
                                  {"tool", tool == Tool::ffmpeg ? "ffmpeg" : "ytdlp"}});
  // Pages that know only yt-dlp's own update hear only of yt-dlp.
  if (automatic || tool == Tool::ffmpeg) return;
  // refused and failed both become status 1 with the message; the three good outcomes become 0
  // with no error text.
  if (succeeded(outcome.status)) {
    channel_->tool_update_end(0, "");
  } else {
    channel_->tool_update_end(1, outcome.message);
  }
}

}  // namespace velmo
