/*
 * Runs an Api on settings that point into a temporary folder and reads back the scripts its
 * channel sends to the attached window. The scripts are sorted by their leading guard into job
 * calls, notices and account calls, and the waiting functions test the list the window hands them.
 * The free functions at the end look at what a job leaves outside the page: files, their size and
 * streams, and processes.
 */
#include "job_harness.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"

namespace velmo::e2e {

namespace fs = std::filesystem;

namespace {

// A job ends with its item or with a report at 0 whose phase starts with the cross. The test is on
// the rendered text, so it depends on how the calls are written, quotes included.
bool is_job_end(const std::string& script) {
  return script.starts_with("addItem(") || script.starts_with("setProgress(0,'❌");
}

}  // namespace

// The environment variable replaces the built-in path and can hold a command with arguments, such
// as ["python3","yt-dlp"]. A value in the wrong form throws instead of falling back, so a run
// never quietly tests another tool.
ToolCommand ytdlp_under_test() {
  const char* text = std::getenv("VELMO_E2E_YT_DLP_COMMAND");
  if (text == nullptr) return ToolCommand(VELMO_E2E_YT_DLP);
  // The false turns off exceptions: text that is not JSON gives a value that is no array, which
  // leaves the command empty and ends in the throw below.
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> command;
  if (parsed.is_array()) {
    for (const auto& part : parsed) {
      if (!part.is_string()) break;
      command.push_back(part.get<std::string>());
    }
  }
  // The loop stops at the first part that is not a string, so ["a",1] leaves one part against two
  // and is refused. An empty array is refused as well.
  if (command.empty() || command.size() != parsed.size())
    throw std::runtime_error(std::string("VELMO_E2E_YT_DLP_COMMAND is not a JSON array of strings: ") + text);
  return ToolCommand(std::move(command));
}

JobHarness::JobHarness(ToolCommand ytdlp, std::chrono::milliseconds probe_limit, std::string ffmpeg,
                       platform::HttpTestTrust site_trust) {
  StartupSettings settings;
  settings.ytdlp = std::move(ytdlp);
  settings.ffmpeg = std::move(ffmpeg);
  // The default output folder, history and settings all lie in the harness's own folder, so
  // harnesses share none of them.
  settings.default_out = default_folder_ / "default";
  settings.history_file = default_folder_ / "history.json";
  settings.settings_file = default_folder_ / "settings.json";
  settings.app_dir = default_folder_.path().string();
  // Attached before the Api exists, so the channel already has its window when the Api is built.
  channel_->attach(window_);
  api_ = std::make_unique<Api>(settings, channel_, nullptr, probe_limit, std::function<void(MaintenanceSettings&)>{},
                               std::move(site_trust));
}

namespace {

enum class Kind { job, notice, account };

// In the page the && stops at a missing function and the call is skipped. These texts must match
// the sent scripts character for character, or the script counts as a job call.
constexpr std::string_view kNoticeGuard = "typeof setNotice==='function'&&";
constexpr std::array<std::string_view, 2> kAccountGuards = {"typeof qrLoginState==='function'&&",
                                                            "typeof setAccount==='function'&&"};

// Notices and the account's calls are read back without the guard that keeps them
// from a page without their function.
std::vector<std::string> scripts_where(const std::vector<std::string>& scripts, Kind wanted) {
  // A script without a known guard counts as a job call and is kept whole. Otherwise the guard is
  // cut off, leaving setNotice(...) for example. The order of arrival is kept.
  std::vector<std::string> kept;
  for (const auto& script : scripts) {
    Kind kind = Kind::job;
    std::size_t guard = 0;
    if (script.starts_with(kNoticeGuard)) {
      kind = Kind::notice;
      guard = kNoticeGuard.size();
    }
    for (const auto account_guard : kAccountGuards) {
      if (script.starts_with(account_guard)) {
        kind = Kind::account;
        guard = account_guard.size();
      }
    }
    if (kind == wanted) kept.push_back(script.substr(guard));
  }
  return kept;
}

}  // namespace

std::vector<std::string> JobHarness::scripts() const { return scripts_where(window_->scripts(), Kind::job); }

std::vector<std::string> JobHarness::notices() const { return scripts_where(window_->scripts(), Kind::notice); }

std::vector<std::string> JobHarness::account_calls() const { return scripts_where(window_->scripts(), Kind::account); }

// Looks through all account calls so far, so one made before the wait began also satisfies it.
bool JobHarness::wait_for_account_call(std::string_view part, std::chrono::milliseconds timeout) {
  return window_->wait_until(
      [part](const std::vector<std::string>& scripts) {
        const auto calls = scripts_where(scripts, Kind::account);
        return std::any_of(calls.begin(), calls.end(),
                           [part](const std::string& call) { return call.find(part) != std::string::npos; });
      },
      timeout);
}

// The condition sees job calls only, so a count such as size() >= 3 is not upset by a notice in
// between.
bool JobHarness::wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                            std::chrono::milliseconds timeout) {
  return window_->wait_until(
      [&done](const std::vector<std::string>& scripts) { return done(scripts_where(scripts, Kind::job)); }, timeout);
}

bool JobHarness::wait_for_job_ends(std::size_t jobs, std::chrono::milliseconds timeout) {
  return window_->wait_until(
      [jobs](const std::vector<std::string>& scripts) {
        // No sorting is needed: guarded scripts start with typeof and cannot match. The count runs
        // from the harness's start, so waiting for a second job takes 2, not 1.
        return static_cast<std::size_t>(std::count_if(scripts.begin(), scripts.end(), is_job_end)) >= jobs;
      },
      timeout);
}

std::size_t JobHarness::job_ends() const {
  const auto all = scripts();
  return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), is_job_end));
}

// Names starting with a dot are left out and subfolders are not entered. Sorting is needed because
// the iterator's order is unspecified. A missing folder throws.
std::vector<std::string> visible_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(".")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Divides by 1024 × 1024: 1,572,864 bytes give 1.5 MB, and a few bytes give 0.0 MB.
std::string expected_size_text(std::uintmax_t bytes) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return buffer;
}

bool is_clock_text_between(const std::string& text, std::time_t from, std::time_t to) {
  // Tries every second of the span, both ends included, instead of comparing clock texts by order,
  // so a job that runs past midnight still matches.
  for (std::time_t when = from; when <= to; ++when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    if (text == buffer) return true;
  }
  return false;
}

std::vector<std::string> stream_types(const fs::path& file) {
  // csv=p=0 leaves out the section name, so each line is just a kind such as video. If ffprobe
  // cannot be run the list stays empty, which a comparison with expected kinds shows.
  auto outcome = platform::run_captured(
      {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file.string()},
      std::chrono::seconds(30), 0);
  std::vector<std::string> types;
  if (auto* run = std::get_if<platform::CapturedRun>(&outcome)) {
    std::istringstream lines(run->out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) types.push_back(line);
    }
  }
  return types;
}

bool process_is_gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content;
  // No readable stat file means that the process no longer exists.
  if (!std::getline(stat, content)) return true;
  // The state follows the command name, which is in parentheses and may hold blanks.
  auto close = content.rfind(')');
  // In "17 (sleep) Z 1" the state is two places after the bracket. The last bracket is used
  // because the name may contain one itself. Z is a process that has ended but has not been
  // collected by its parent, which counts as gone.
  return close != std::string::npos && close + 2 < content.size() && content[close + 2] == 'Z';
}

}  // namespace velmo::e2e
