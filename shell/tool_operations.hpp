#pragma once
// yt-dlp and ffmpeg as the page sees them (see shell/ytdlp_maintenance.hpp): getTools,
// updateTool, installFfmpeg, rollbackTool, installToolFromFile.
//
// Threads: any thread except the UI thread (install_from_file blocks until its
// dialog closes). The starters answer at once; the work goes on in the background
// and is refused while a download runs. Only the file dialog may throw.

#include <memory>
#include <nlohmann/json.hpp>

#include "shell/desktop.hpp"
#include "shell/operation_table.hpp"
#include "shell/start_answer.hpp"
#include "shell/ytdlp_maintenance.hpp"

namespace velmo {

class ToolOperations {
 public:
  using Json = nlohmann::ordered_json;

  ToolOperations(std::shared_ptr<YtdlpMaintenance> maintenance, std::shared_ptr<Desktop> desktop);

  // The latest tool check's record, null before the first has ended.
  Json tools() const;
  // Installs or updates Velmo's own copy of yt-dlp (where the platform has none:
  // yt-dlp's self-update).
  StartAnswer update();
  // Fetches Velmo's own ffmpeg where the platform has a build for it.
  StartAnswer install_ffmpeg();
  // Goes back to the kept previous version of Velmo's copy.
  StartAnswer roll_back();
  // Lets the user pick a release file (SHA2-256SUMS and its .sig beside it), then
  // installs it. A cancelled dialog answers ok false with empty msg.
  StartAnswer install_from_file();
  // The tool check, then the automatic update when due; the page hears of it through setTools.
  void start_check();

  static void describe(OperationTable<ToolOperations>& table);

 private:
  std::shared_ptr<YtdlpMaintenance> maintenance_;
  std::shared_ptr<Desktop> desktop_;
};

}  // namespace velmo
