#pragma once
// Everything the job does with the download run's output: split it into lines,
// decode them, report what they mean, and note what files they announce.
// Used from the job's thread only.

#include <functional>
#include <string>
#include <string_view>

#include "engine/announced_result.hpp"
#include "engine/progress_lines.hpp"
#include "engine/reports.hpp"
#include "text/line_splitter.hpp"

namespace velmo {

class DownloadOutput {
 public:
  using FileNamed = std::function<void(const std::string& path)>;

  // Reports and notices go to `events` as job `job`'s. `file_named`, when set, hears
  // of every file the tool says it writes, as it says so.
  DownloadOutput(std::string phase, JobEvents& events, JobId job, FileNamed file_named = {})
      : interpreter_(std::move(phase)), events_(events), job_(job), file_named_(std::move(file_named)) {}

  // Raw bytes as they come off the pipe.
  void feed(std::string_view chunk) {
    splitter_.feed(chunk, [this](std::string_view raw) { handle_line(raw); });
  }
  // At the end of the output: the last line, when it had no line break.
  void finish() {
    splitter_.finish([this](std::string_view raw) { handle_line(raw); });
  }

  const AnnouncedResult& announced() const { return announced_; }

  // Whether `line` is yt-dlp's note that some formats need a login or a membership.
  static bool says_login_needed(std::string_view line);

 private:
  void handle_line(std::string_view raw);

  LineSplitter splitter_;
  ProgressLineInterpreter interpreter_;
  AnnouncedResult announced_;
  bool login_noticed_ = false;
  JobEvents& events_;
  JobId job_;
  FileNamed file_named_;
};

}  // namespace velmo
