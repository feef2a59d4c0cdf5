#include "engine/job.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/announced_result.hpp"
#include "engine/commands.hpp"
#include "engine/download_output.hpp"
#include "engine/history_item.hpp"
#include "engine/unicode_text.hpp"
#include "platform/locations.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShownFailureLength = 150;

// A job's end before its result: the failure text the page shows.
struct JobFailure {
  std::string phase;
  std::string detail;
};

void report(Reporter& reporter, Percent pct, std::string phase, std::string detail) {
  reporter.progress(ProgressReport{pct, std::move(phase), std::move(detail), "", ""});
}

void report_failure(Reporter& reporter, const JobFailure& failure) {
  report(reporter, 0, failure.phase, std::string(text::first_code_points(failure.detail, kShownFailureLength)));
}

JobFailure exception_failure(std::string message) { return JobFailure{"❌ 异常", std::move(message)}; }

std::string decode_captured(const std::string& bytes) {
  return text::normalize_line_breaks(text::decode_utf8_lossy(bytes));
}

// The probe's error text: the tail of stderr (or stdout), on one line, cut short.
std::string probe_error_text(const std::string& err, const std::string& out) {
  std::string tail(text::last_code_points(err.empty() ? out : err, 500));
  std::replace(tail.begin(), tail.end(), '\n', ' ');
  return std::string(text::first_code_points(tail, kShownFailureLength));
}

std::vector<std::string_view> split_fields(std::string_view s) {
  std::vector<std::string_view> fields;
  for (;;) {
    auto bar = s.find('|');
    fields.push_back(s.substr(0, bar));
    if (bar == std::string_view::npos) return fields;
    s.remove_prefix(bar + 1);
  }
}

struct Entry {
  fs::path path;
  std::string name;
};

// The newest visible entry of the folder; listing order breaks ties. A missing or
// unreadable folder lists as empty. A vanished entry is a failure.
std::variant<std::optional<Entry>, JobFailure> newest_entry(const std::string& outdir) {
  std::vector<std::pair<Entry, fs::file_time_type>> entries;
  std::error_code ec;
  fs::directory_iterator it(platform::path_from_utf8(outdir), ec);
  if (ec) return std::optional<Entry>();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::optional<Entry>();
    std::string name = platform::path_to_utf8(it->path().filename());
    if (name.starts_with(".")) continue;
    auto time = fs::last_write_time(it->path(), ec);
    if (ec) return exception_failure(ec.message() + ": " + platform::path_to_utf8(it->path()));
    entries.push_back({Entry{it->path(), std::move(name)}, time});
  }
  if (ec || entries.empty()) return std::optional<Entry>();
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return std::optional<Entry>(entries.front().first);
}

// A folder counts as size 0; it never shows as more than 0.0 MB anyway.
std::variant<std::uintmax_t, JobFailure> entry_size(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) return exception_failure(ec.message() + ": " + platform::path_to_utf8(path));
  if (fs::is_directory(status)) return std::uintmax_t{0};
  auto size = fs::file_size(path, ec);
  if (ec) return exception_failure(ec.message() + ": " + platform::path_to_utf8(path));
  return size;
}

class Job {
 public:
  Job(const std::string& link, const std::string& outdir, bool audio, const JobTools& tools, Reporter& reporter)
      : link_(link), outdir_(outdir), audio_(audio), tools_(tools), reporter_(reporter) {}

  void run() {
    report(reporter_, 2, "🔍 正在解析视频信息…", "调用 yt-dlp 获取元数据");
    if (!probe()) return;

    phase_ = audio_ ? "🎵 下载音频" : "⬇ 下载视频";
    auto command = audio_ ? audio_command(tools_.ytdlp, outdir_, link_)
                          : video_command(tools_.ytdlp, tools_.ffmpeg, outdir_, link_);
    report(reporter_, 5, phase_ + "…", "正在调用 yt-dlp 下载");

    auto status = download(command);
    if (auto* failure = std::get_if<JobFailure>(&status)) return report_failure(reporter_, *failure);
    auto result = pick_up(std::get<int>(status));
    if (auto* failure = std::get_if<JobFailure>(&result)) return report_failure(reporter_, *failure);
    if (auto& entry = std::get<std::optional<Entry>>(result)) finish(*entry);
  }

 private:
  bool probe() {
    auto outcome = platform::run_captured(probe_command(tools_.ytdlp, link_), tools_.probe_limit, tools_.no_window);
    if (auto* error = std::get_if<platform::ProcessError>(&outcome)) {
      report_failure(reporter_, exception_failure(error->message));
      return false;
    }
    const auto& run = std::get<platform::CapturedRun>(outcome);
    std::string out = decode_captured(run.out);
    if (run.exit_status != 0) {
      report(reporter_, 0, "❌ 解析失败", probe_error_text(decode_captured(run.err), out));
      return false;
    }
    auto fields = split_fields(text::trim(out));
    std::string title(fields[0]);
    std::string duration(fields.size() > 1 ? fields[1] : "?");
    std::string resolution(fields.size() > 2 ? fields[2] : "?");
    report(reporter_, 5, "📺 已找到: " + title, "时长 " + duration + "s · 清晰度 " + resolution);
    return true;
  }

  // Runs the download to the end of its output; the exit status, or why it could not run.
  std::variant<int, JobFailure> download(const CommandLine& command) {
    auto started = platform::ChildProcess::start_merged(command, tools_.no_window);
    if (auto* error = std::get_if<platform::ProcessError>(&started)) return exception_failure(error->message);
    auto& child = std::get<platform::ChildProcess>(started);

    DownloadOutput output(phase_, reporter_);
    std::array<char, 16384> buffer;
    for (;;) {
      auto got = child.read(buffer);
      if (auto* error = std::get_if<platform::ProcessError>(&got)) return exception_failure(error->message);
      std::size_t count = std::get<std::size_t>(got);
      if (count == 0) break;
      output.feed(std::string_view(buffer.data(), count));
    }
    output.finish();
    announced_ = output.announced();

    auto status = child.wait();
    if (auto* error = std::get_if<platform::ProcessError>(&status)) return exception_failure(error->message);
    return std::get<int>(status);
  }

  // The file the run produced. A failed run, or one whose announced file is missing or
  // was never merged, is a failure; only a run that announced nothing falls back on
  // the newest entry of the folder.
  std::variant<std::optional<Entry>, JobFailure> pick_up(int exit_status) {
    JobFailure failed{"❌ 下载失败", announced_.failure_text(exit_status)};
    if (exit_status != 0) return failed;
    if (!announced_.announced_anything()) return newest_entry(outdir_);
    auto announced = announced_.final_file();
    if (!announced) return failed;
    std::error_code ec;
    fs::path path = platform::path_from_utf8(*announced);
    if (!fs::exists(path, ec)) return failed;
    return std::optional<Entry>(Entry{path, std::string(platform::last_path_component(*announced))});
  }

  void finish(const Entry& entry) {
    report(reporter_, 98, "✅ 验证文件…", "检查下载结果");
    auto size = entry_size(entry.path);
    if (auto* failure = std::get_if<JobFailure>(&size)) return report_failure(reporter_, *failure);
    HistoryItem item = make_history_item(entry.name, std::get<std::uintmax_t>(size), std::time(nullptr), outdir_);
    report(reporter_, 100, "✅ 下载完成", item.file + " · " + item.size);
    reporter_.add_item(item);
  }

  const std::string& link_;
  const std::string& outdir_;
  bool audio_;
  const JobTools& tools_;
  Reporter& reporter_;
  std::string phase_;
  AnnouncedResult announced_;
};

}  // namespace

void _worker(const std::string& link, const std::string& outdir, bool audio, const JobTools& tools,
             Reporter& reporter) noexcept {
  try {
    Job(link, outdir, audio, tools, reporter).run();
  } catch (const std::exception& error) {
    try {
      report_failure(reporter, exception_failure(error.what()));
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace velmo
