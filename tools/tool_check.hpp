#pragma once
// The tools as the page sees them: a check that runs yt-dlp `--version` and ffmpeg
// `-version` (each bounded), keeps the latest record for getTools and hands it to the
// page (setTools). Velmo's own copy of yt-dlp is checked first and used while it
// answers; otherwise the yt-dlp found at start. ffmpeg is the one found at start, else
// the one on PATH, else Velmo's own copy. And yt-dlp's self-update (`-U`), its output streamed to the page
// line by line (toolUpdate, toolUpdateEnd), followed by a new check.
//
// Threads: run_check and run_update block for as long as the tools run; call them on
// a thread of their own, never the UI thread. latest may be called from any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/tool_command.hpp"
#include "tools/tool_reports.hpp"
#include "tools/tool_versions.hpp"
#include "tools/ytdlp_updater.hpp"

namespace velmo {

struct ToolCheckSettings {
  ToolCommand ytdlp;                         // as the jobs run it: a path or the bare name, or a managed copy
  std::string ffmpeg;                        // the one handed to yt-dlp, or empty
  std::optional<std::string> path_variable;  // where yt-dlp finds ffmpeg when none is handed over
  unsigned no_window = 0;
  std::chrono::milliseconds check_limit = std::chrono::seconds(20);
  std::chrono::milliseconds update_limit = std::chrono::minutes(5);
  // Velmo's own copy, when there is one; asked at every check. Any thread.
  std::function<std::optional<ManagedYtdlp>()> managed = {};
  // Velmo's own ffmpeg: the program's full path while its copy is whole. Any thread.
  std::function<std::optional<std::string>()> managed_ffmpeg = {};
  // Whether Velmo can fetch an ffmpeg of its own here (a build exists for this system).
  bool ffmpeg_installable = false;
};

// Where the yt-dlp in use comes from: Velmo's own copy, or the one found at start.
enum class YtdlpSource { managed, system };

// Where the ffmpeg checked comes from: Velmo's own copy, the system (found at start or
// on PATH), or nowhere.
enum class FfmpegSource { managed, system, none };

struct FfmpegFound {
  FfmpegVersion version;
  FfmpegSource source = FfmpegSource::none;
  bool installable = false;  // Velmo could fetch one and none usable was found
};

// {"ytdlp": {path, version, released, ageDays, error, source, previous},
//  "ffmpeg": {path, version, error, source, installable}}; yt-dlp's source is "managed"
// or "system", previous the kept version of Velmo's copy ("" when none); ffmpeg's
// source is "managed", "system" or "".
nlohmann::ordered_json tools_record(const YtdlpVersion& ytdlp, const FfmpegFound& ffmpeg,
                                    YtdlpSource source = YtdlpSource::system, const std::string& previous = "");

class ToolCheck {
 public:
  using Json = nlohmann::ordered_json;

  ToolCheck(ToolCheckSettings settings, std::shared_ptr<ToolReports> channel);

  // Runs both version runs, keeps the record and hands it to the page; answers it.
  Json run_check();
  // The latest record; null before the first check has ended.
  Json latest() const;
  // The yt-dlp to run now: Velmo's copy when the last check found it answering (before
  // the first check: when it is there), else the one found at start.
  ToolCommand ytdlp_in_use() const;
  // The ffmpeg to hand the jobs: the one found at start, else Velmo's copy when PATH has
  // none (as of the last check; before it, as of the start), else empty, and yt-dlp
  // looks on PATH itself.
  std::string ffmpeg_in_use() const;
  // Runs yt-dlp -U, hands each output line and then its end to the page, then checks again.
  void run_update();

 private:
  ToolCheckSettings settings_;
  std::shared_ptr<ToolReports> channel_;
  mutable std::mutex mutex_;
  Json latest_;
  ToolCommand in_use_;
  std::string ffmpeg_in_use_;
};

}  // namespace velmo
