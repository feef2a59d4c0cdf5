#pragma once
// The running jobs of one run, by number: starts each on its own thread, cancels
// one or all, and counts those that have not ended.
//
// Threads: every member may be called from any thread; cancel and cancel_all
// block until the job has ended, so not from a thread a job reports on. A job's
// thread holds what it needs, so jobs may outlive the registry object.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "engine/job.hpp"
#include "engine/reports.hpp"

namespace velmo {

// The one report a cancelled job ends with.
ProgressReport cancelled_report();

class JobRegistry {
 public:
  JobRegistry();

  // Starts the job; its number, or why no thread could be started. Every event of
  // the job goes to `events` with that number, each report from the found one on
  // with the probe's facts; `ended`, when given, runs on the job's thread once it
  // has ended (not when it could not start).
  std::variant<JobId, std::string> start(JobRequest request, JobTools tools, std::shared_ptr<JobEvents> events,
                                         std::function<void()> ended = {});

  // Stops the job at whatever stage it is in, ends it with the one cancelled
  // report and removes its leftovers; returns once all that is done. False, doing
  // nothing, when no such job runs (unknown, ended, or already giving its last reports).
  bool cancel(JobId id);
  // Cancels every job as cancel does, jobs started meanwhile included, and returns
  // once none is left.
  void cancel_all();
  // Jobs that have not ended (a cancelled job ends once its leftovers are removed).
  std::size_t running() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace velmo
