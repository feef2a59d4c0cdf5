#pragma once
// The jobs of one run, by number: starts each on its own thread, at most `limit`
// at once (the others wait in the order they came, and say so with the queued
// report), cancels one or all, and counts those that have not ended.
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
// The report of a job that waits for a place.
ProgressReport queued_report();

class JobRegistry {
 public:
  JobRegistry();

  // How many jobs may run at once from now on (at least 1; no limit at first). A
  // higher limit starts waiting jobs at once; a lower one stops none.
  void set_limit(std::size_t limit);

  // Starts the job, or queues it while `limit` jobs run; its number, or why no
  // thread could be started. Every event of the job goes to `events` with that
  // number, each report from the found one on with the probe's facts; `ended`, when
  // given, runs once the job has ended, a job cancelled while it waited included
  // (not when it could not start at all).
  std::variant<JobId, std::string> start(JobRequest request, JobTools tools, std::shared_ptr<JobEvents> events,
                                         std::function<void()> ended = {});

  // Stops the job at whatever stage it is in, ends it with the one cancelled
  // report and removes its leftovers (a waiting job never starts and has none);
  // returns once all that is done. False, doing nothing, when no such job runs
  // (unknown, ended, or already giving its last reports).
  bool cancel(JobId id);
  // Cancels every job as cancel does, jobs started meanwhile included, and returns
  // once none is left.
  void cancel_all();
  // Jobs that have not ended, waiting ones included (a cancelled job ends once its
  // leftovers are removed).
  std::size_t running() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace velmo
