#include "tools/tool_check.hpp"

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

}  // namespace

nlohmann::ordered_json tools_record(const YtdlpVersion& ytdlp, const FfmpegVersion& ffmpeg) {
  using Json = nlohmann::ordered_json;
  Json age = ytdlp.age_days ? Json(*ytdlp.age_days) : Json(nullptr);
  return Json{{"ytdlp",
               {{"path", ytdlp.path},
                {"version", ytdlp.version},
                {"released", ytdlp.released},
                {"ageDays", age},
                {"error", ytdlp.error}}},
              {"ffmpeg", {{"path", ffmpeg.path}, {"version", ffmpeg.version}, {"error", ffmpeg.error}}}};
}

namespace {

// A version run is never asked to stop, so it only ever ran or failed.
VersionRun version_run(const std::vector<std::string>& argv, const ToolCheckSettings& s) {
  auto outcome = platform::run_captured(argv, s.check_limit, s.no_window);
  if (auto* run = std::get_if<platform::CapturedRun>(&outcome)) return *run;
  if (auto* error = std::get_if<platform::ProcessError>(&outcome)) return *error;
  return platform::ProcessError{"stopped"};
}

}  // namespace

ToolCheck::ToolCheck(ToolCheckSettings settings, std::shared_ptr<ToolReports> channel)
    : settings_(std::move(settings)), channel_(std::move(channel)) {}

ToolCheck::Json ToolCheck::run_check() {
  const auto& s = settings_;
  // A managed copy is shown by its script; a bare name by what PATH gives it.
  std::string ytdlp_path = s.ytdlp.argv.size() > 1 ? s.ytdlp.argv[1] : s.ytdlp.program();
  if (s.ytdlp.argv.size() == 1 && ytdlp_path.find('/') == std::string::npos)
    ytdlp_path = find_on_path(ytdlp_path, s.path_variable).value_or(ytdlp_path);
  auto ytdlp = read_ytdlp_version(ytdlp_path, version_run(s.ytdlp.with({"--version"}), s), today_days());

  FfmpegVersion ffmpeg;
  std::string ffmpeg_path = !s.ffmpeg.empty() ? s.ffmpeg : find_on_path("ffmpeg", s.path_variable).value_or("");
  if (ffmpeg_path.empty()) {
    ffmpeg.error = "找不到 ffmpeg";
  } else {
    ffmpeg = read_ffmpeg_version(ffmpeg_path, version_run({ffmpeg_path, "-version"}, s));
  }

  Json record = tools_record(ytdlp, ffmpeg);
  {
    // Kept before it is handed over: a page that missed setTools finds it with getTools.
    std::lock_guard lock(mutex_);
    latest_ = record;
  }
  channel_->tools(record);
  return record;
}

ToolCheck::Json ToolCheck::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

void ToolCheck::run_update() {
  LineSplitter lines(64 << 10);
  auto hand_over = [this](std::string_view raw) {
    if (!text::trim(raw).empty()) channel_->tool_update_line(shown_line(raw));
  };
  auto outcome = platform::run_streamed(settings_.ytdlp.with({"-U"}), settings_.update_limit, settings_.no_window,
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
