#include "engine/job_control.hpp"

namespace velmo {

bool JobControl::cancel() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Running) return false;
    state_ = State::Cancelled;
  }
  stop_.request();
  return true;
}

bool JobControl::cancelled() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Cancelled;
}

void JobControl::deliver(Reporter& to, const ProgressReport& report) {
  // Held while delivering, so a cancel comes strictly after a report that passed.
  std::lock_guard lock(mutex_);
  if (state_ != State::Cancelled) to.progress(report);
}

bool JobControl::claim_end() {
  std::lock_guard lock(mutex_);
  if (state_ == State::Cancelled) return false;
  state_ = State::Ending;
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

void GatedReporter::add_item(const HistoryItem& item) {
  // An item comes only after claim_end, which a cancel can no longer overtake.
  if (!control_.cancelled()) to_.add_item(item);
}

}  // namespace velmo
