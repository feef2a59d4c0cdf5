#include "tools/tool_check.hpp"

#include "engine/commands.hpp"
#include "text/line_splitter.hpp"
#include "text/unicode_text.hpp"
#include "tools/tool_search.hpp"

namespace velmo {
namespace {

// An update prints a handful of lines; a longer one is cut for the page.
constexpr std::size_t kShownLineLength = 500;

std::string shown_line(std::string_view raw) {
  return std::string(text::first_code_points(text::decode_utf8_lossy(raw), kShownLineLength));
}

const char* ffmpeg_source_name(FfmpegSource source) {
  switch (source) {
    case FfmpegSource::managed:
      return "managed";
    case FfmpegSource::system:
      return "system";
    case FfmpegSource::none:
      break;
  }
  return "";
}

}  // namespace

nlohmann::ordered_json tools_record(const YtdlpVersion& ytdlp, const FfmpegFound& ffmpeg, YtdlpSource source,
                                    const std::string& previous) {
  using Json = nlohmann::ordered_json;
  Json age = ytdlp.age_days ? Json(*ytdlp.age_days) : Json(nullptr);
  return Json{{"ytdlp",
               {{"path", ytdlp.path},
                {"version", ytdlp.version},
                {"released", ytdlp.released},
                {"ageDays", age},
                {"error", ytdlp.error},
                {"source", source == YtdlpSource::managed ? "managed" : "system"},
                {"previous", previous}}},
              {"ffmpeg",
               {{"path", ffmpeg.version.path},
                {"version", ffmpeg.version.version},
                {"error", ffmpeg.version.error},
                {"source", ffmpeg_source_name(ffmpeg.source)},
                {"installable", ffmpeg.installable}}}};
}

namespace {

// A version run is never asked to stop, so it only ever ran or failed.
VersionRun version_run(const std::vector<std::string>& argv, const ToolCheckSettings& s) {
  auto outcome = platform::run_captured(argv, s.check_limit, s.no_window);
  if (auto* run = std::get_if<platform::CapturedRun>(&outcome)) return *run;
  if (auto* error = std::get_if<platform::ProcessError>(&outcome)) return *error;
  return platform::ProcessError{"stopped"};
}

struct FfmpegChoice {
  std::string path;
  FfmpegSource source = FfmpegSource::none;
};

// The one handed over, else the one on PATH as a child's lookup finds it (Windows
// names it ffmpeg.exe), else Velmo's copy.
FfmpegChoice choose_ffmpeg(const ToolCheckSettings& s) {
  if (!s.ffmpeg.empty()) return {s.ffmpeg, FfmpegSource::system};
  for (const char* name : {"ffmpeg.exe", "ffmpeg"}) {
    if (auto found = find_on_path(name, s.path_variable)) return {std::move(*found), FfmpegSource::system};
  }
  if (s.managed_ffmpeg) {
    if (auto managed = s.managed_ffmpeg()) return {std::move(*managed), FfmpegSource::managed};
  }
  return {};
}

// What the jobs are handed: yt-dlp finds the one on PATH by itself.
std::string handed_to_jobs(const ToolCheckSettings& s, const FfmpegChoice& choice) {
  return choice.source == FfmpegSource::managed ? choice.path : s.ffmpeg;
}

}  // namespace

ToolCheck::ToolCheck(ToolCheckSettings settings, std::shared_ptr<ToolReports> channel)
    : settings_(std::move(settings)), channel_(std::move(channel)), in_use_(settings_.ytdlp) {
  if (settings_.managed) {
    if (auto managed = settings_.managed()) in_use_ = managed->command;
  }
  ffmpeg_in_use_ = handed_to_jobs(settings_, choose_ffmpeg(settings_));
}

ToolCheck::Json ToolCheck::run_check() {
  const auto& s = settings_;
  const long today = today_days();
  std::optional<ManagedYtdlp> managed = s.managed ? s.managed() : std::nullopt;
  YtdlpVersion ytdlp;
  ToolCommand in_use = s.ytdlp;
  YtdlpSource source = YtdlpSource::system;
  if (managed) {
    // Shown by its script: the interpreter is only how it runs.
    const std::string& shown = managed->command.argv.back();
    ytdlp = read_ytdlp_version(shown, version_run(ytdlp_command(managed->command, {"--version"}), s), today);
    if (ytdlp.error.empty()) {
      in_use = managed->command;
      source = YtdlpSource::managed;
    }
  }
  if (source == YtdlpSource::system) {
    std::string ytdlp_path = s.ytdlp.program();
    if (s.ytdlp.argv.size() == 1 && ytdlp_path.find('/') == std::string::npos)
      ytdlp_path = find_on_path(ytdlp_path, s.path_variable).value_or(ytdlp_path);
    ytdlp = read_ytdlp_version(ytdlp_path, version_run(ytdlp_command(s.ytdlp, {"--version"}), s), today);
  }

  const FfmpegChoice choice = choose_ffmpeg(s);
  FfmpegFound ffmpeg{{}, choice.source, false};
  if (choice.path.empty()) {
    ffmpeg.version.error = "找不到 ffmpeg";
  } else {
    ffmpeg.version = read_ffmpeg_version(choice.path, version_run({choice.path, "-version"}, s));
  }
  // A broken copy of Velmo's own is replaced by installing again; a system one is not.
  ffmpeg.installable = s.ffmpeg_installable && ffmpeg.version.version.empty() && choice.source != FfmpegSource::system;

  Json record = tools_record(ytdlp, ffmpeg, source, managed ? managed->previous : "");
  {
    // Kept before it is handed over: a page that missed setTools finds it with getTools.
    std::lock_guard lock(mutex_);
    latest_ = record;
    in_use_ = std::move(in_use);
    ffmpeg_in_use_ = handed_to_jobs(s, choice);
  }
  channel_->tools(record);
  return record;
}

ToolCheck::Json ToolCheck::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

ToolCommand ToolCheck::ytdlp_in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

std::string ToolCheck::ffmpeg_in_use() const {
  std::lock_guard lock(mutex_);
  return ffmpeg_in_use_;
}

void ToolCheck::run_update() {
  LineSplitter lines(64 << 10);
  auto hand_over = [this](std::string_view raw) {
    if (!text::trim(raw).empty()) channel_->tool_update_line(shown_line(raw));
  };
  auto outcome =
      platform::run_streamed(ytdlp_command(settings_.ytdlp, {"-U"}), settings_.update_limit, settings_.no_window,
                             [&](std::string_view chunk) { lines.feed(chunk, hand_over); });
  lines.finish(hand_over);
  if (const auto* error = std::get_if<platform::ProcessError>(&outcome)) {
    channel_->tool_update_end(-1, error->message);
  } else {
    channel_->tool_update_end(std::get<int>(outcome), "");
  }
  run_check();
}

}  // namespace velmo
