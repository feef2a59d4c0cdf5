#pragma once
// What a running job and those who may cancel it share: whether it may still
// report, the request that stops its children, and the files its tool named.
// Thread-safe. A job moves from running to ending (it gives its last reports; no
// cancel any more) or to cancelled (it reports nothing more), never back.

#include <mutex>
#include <string>
#include <vector>

#include "engine/reports.hpp"
#include "platform/process.hpp"

namespace velmo {

class JobControl {
 public:
  // Any thread. Cancels a running job and wakes whatever it waits on; false when
  // the job is ending or was cancelled before.
  bool cancel();
  bool cancelled() const;
  const platform::StopRequest& stop_request() const { return stop_; }

  // The job's thread. Hands a report or notice on only while the job runs, so
  // nothing reported after a cancel gets through.
  void deliver(JobEvents& to, JobId job, const ProgressReport& report);
  void deliver(JobEvents& to, JobId job, const Notice& notice);
  // The job's thread. Claims the job's end before its last reports; false when it
  // was cancelled, and then the job must report nothing more.
  bool claim_end();

  // The job's thread: a file its tool named. Any thread: those named so far.
  void note_file(const std::string& path);
  std::vector<std::string> files() const;
  // The job's thread: the files named so far belong to a finished part and are
  // never leftovers.
  void forget_files();

 private:
  enum class State { running, ending, cancelled };

  mutable std::mutex mutex_;
  State state_ = State::running;
  std::vector<std::string> files_;
  platform::StopRequest stop_;
};

// A job's events behind its control: progress and notices pass while the job runs; the
// item passes only after the job claimed its end.
class GatedEvents final : public JobEvents {
 public:
  GatedEvents(JobEvents& to, JobControl& control) : to_(to), control_(control) {}
  void progress(JobId job, const ProgressReport& report) override { control_.deliver(to_, job, report); }
  void notice(JobId job, const Notice& notice) override { control_.deliver(to_, job, notice); }
  void add_item(JobId job, const HistoryItem& item) override;
  // Passes only after the job claimed its end, like the item.
  void choose_parts(JobId job, const PartsOffer& offer) override;

 private:
  JobEvents& to_;
  JobControl& control_;
};

}  // namespace velmo
