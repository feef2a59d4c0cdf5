#pragma once
// One download job run through the bridge, and the expectations that every kind
// of run shares (the real yt-dlp or a stand-in script).

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "job_harness.hpp"
#include "page_calls.hpp"

namespace velmo::e2e {

// A job gets this long; the served media takes a few seconds at its throttled rate.
inline constexpr auto kJobLimit = std::chrono::seconds(90);

// The first call of job `job`, exactly as the page receives it.
std::string announce_script(JobId job);

struct JobRecord {
  bool ended = false;  // the job reached an end within the limit
  JobId id = 0;        // the number the download answer gave
  std::vector<std::string> scripts;
  std::vector<PageCall> calls;  // every script read back; empty when one did not parse
  std::time_t started = 0;
  std::time_t finished = 0;
};

// Starts one job and waits for its end; the record holds only this job's scripts
// (the harness may have run others before, none at the same time). Records a test failure when the job is
// refused or answers without a number, does not end within `limit`, or a script is
// not a page call of this job in the channel's literal form (or does not render
// back to the same text).
JobRecord run_job(JobHarness& harness, const std::string& link, bool audio, const std::string& folder,
                  std::chrono::milliseconds limit = kJobLimit);

std::string phase_text(bool audio);
// The report once the probe found the video, with its stage and facts; the words of
// the report once the command is built.
ProgressReport found_report(const std::string& title, const std::string& duration, const std::string& resolution);
ProgressReport command_report(bool audio);

// A job that failed: its last call is a report at 0 with `phase`, nothing was
// announced as finished (no 98, 100 or addItem), and it began with the announce
// report. Returns the failure report's detail ("" when the checks failed).
std::string expect_failed_job(const JobRecord& record, const std::string& phase);

}  // namespace velmo::e2e
