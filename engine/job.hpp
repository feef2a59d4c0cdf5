#pragma once
// One download job: probe, download, pick up the result, report every stage.

#include <chrono>
#include <memory>
#include <string>

#include "engine/download_options.hpp"
#include "engine/job_control.hpp"
#include "engine/name_claims.hpp"
#include "engine/reports.hpp"
#include "engine/tool_command.hpp"

namespace velmo {

struct JobTools {
  ToolCommand ytdlp;   // program to run (path or bare name), with its leading arguments
  std::string ffmpeg;  // handed to yt-dlp for merging when not empty
  unsigned no_window = 0;
  std::chrono::milliseconds probe_limit = std::chrono::seconds(120);
  DownloadOptions options;  // quality and cookies; the defaults give the original commands
  // The names the program's downloads hold, shared by all its jobs; none: names are only cut to fit.
  std::shared_ptr<NameClaims> names = {};
};

// What a job does when the probe finds a video in several parts: download every
// part in turn (each with its own link, reports and item), or end by offering the
// parts to the page (JobEvents::choose_parts).
enum class PartsHandling { download_each, offer_to_page };

struct JobRequest {
  std::string link;    // resolved watch-page link
  std::string outdir;  // existing output folder
  bool audio = false;
  PartsHandling parts = PartsHandling::download_each;
  // 0, or the one item (1 for the first) of the list or the video at `link` that the
  // job downloads: an entry with no link of its own, such as an interactive video's branch.
  int playlist_item = 0;
};

// A live room is refused before anything runs. A dynamic post is first resolved to
// the video it holds, then handled as that video's link.
//
// The job body. Runs on its own thread to one of its ends and reports every stage
// to `events` as job `id`; never throws. Each report states its stage; the found
// report carries the probe's facts. Once `control` is cancelled the job reports
// nothing more: it ends its running child's process group (terminate, then kill),
// reaps it, notes in `control` every file the tool named up to then, and returns.
void run_job(const JobRequest& request, const JobTools& tools, JobId id, JobEvents& events,
             JobControl& control) noexcept;

}  // namespace velmo
