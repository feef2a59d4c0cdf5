#pragma once
// One download job: probe, download, pick up the result, report every stage.

#include <chrono>
#include <string>

#include "engine/download_options.hpp"
#include "engine/reports.hpp"

namespace velmo {

struct JobTools {
  std::string ytdlp;   // program to run (path or bare name)
  std::string ffmpeg;  // handed to yt-dlp for merging when not empty
  unsigned no_window = 0;
  std::chrono::milliseconds probe_limit = std::chrono::seconds(120);
  DownloadOptions options;  // quality and cookies; the defaults give the original commands
};

// The job body. Runs on its own thread to one of its ends and reports every stage
// to `reporter`; never throws.
void _worker(const std::string& link, const std::string& outdir, bool audio, const JobTools& tools,
             Reporter& reporter) noexcept;

}  // namespace velmo
