#include "shell/api.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/identifier.hpp"
#include "engine/job.hpp"
#include "engine/unicode_text.hpp"
#include "history/history_store.hpp"
#include "platform/path_text.hpp"

namespace velmo {
namespace {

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
         std::chrono::milliseconds probe_limit)
    : settings_(std::move(settings)),
      channel_(std::move(channel)),
      desktop_(std::move(desktop)),
      probe_limit_(probe_limit) {}

DownloadAnswer Api::download(const std::string& url, bool audio, const std::string& outdir) {
  std::string folder = prepare_folder(outdir, settings_.DEFAULT_OUT);
  auto link = url.find('\0') == std::string::npos ? _resolve(url) : std::nullopt;
  if (!link) return DownloadAnswer{false, "无法识别的视频标识: " + url};
  JobTools tools{settings_.YTDLP, settings_.FFMPEG, settings_.NO_WINDOW, probe_limit_};
  try {
    // The job holds the channel, so reports stay deliverable whatever outlives whom.
    std::thread([link = std::move(*link), folder = std::move(folder), audio, tools, channel = channel_] {
      _worker(link, folder, audio, tools, *channel);
    }).detach();
  } catch (const std::system_error& error) {
    return DownloadAnswer{false, error.what()};
  }
  return DownloadAnswer{true, "started"};
}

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
  history::save_history(platform::path_from_utf8(settings_.HISTORY_FILE), items);
}

Api::Json Api::loadHistory() { return history::load_history(platform::path_from_utf8(settings_.HISTORY_FILE)); }

}  // namespace velmo
