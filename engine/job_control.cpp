#include "engine/job_control.hpp"

namespace velmo {

bool JobControl::cancel() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::running) return false;
    state_ = State::cancelled;
  }
  stop_.request();
  return true;
}

bool JobControl::cancelled() const {
  std::lock_guard lock(mutex_);
  return state_ == State::cancelled;
}

void JobControl::deliver(JobEvents& to, JobId job, const ProgressReport& report) {
  // Held while delivering, so a cancel comes strictly after a report that passed.
  std::lock_guard lock(mutex_);
  if (state_ != State::cancelled) to.progress(job, report);
}

void JobControl::deliver(JobEvents& to, JobId job, const Notice& notice) {
  std::lock_guard lock(mutex_);
  if (state_ != State::cancelled) to.notice(job, notice);
}

bool JobControl::claim_end() {
  std::lock_guard lock(mutex_);
  if (state_ == State::cancelled) return false;
  state_ = State::ending;
  return true;
}

void JobControl::note_file(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.push_back(path);
}

std::vector<std::string> JobControl::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}

void JobControl::forget_files() {
  std::lock_guard lock(mutex_);
  files_.clear();
}

void GatedEvents::choose_parts(JobId job, const PartsOffer& offer) {
  if (!control_.cancelled()) to_.choose_parts(job, offer);
}

void GatedEvents::add_item(JobId job, const HistoryItem& item) {
  // The last item comes only after claim_end, which a cancel can no longer overtake;
  // an earlier part's item comes before the cancelled report, on the job's own thread.
  if (!control_.cancelled()) to_.add_item(job, item);
}

}  // namespace velmo
