/*
 * Runs each job on a detached thread and tracks it by id in a map that the registry and those
 * threads share under one mutex. A job is entered before its thread starts and erased as the
 * thread's last step, after any cleanup and the ended callback. Cancelling marks the job's
 * control, then waits on the condition variable for that erasure, so a successful cancel returns
 * only once the job is gone from the map.
 */
#include "engine/job_registry.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/job_control.hpp"
#include "engine/leftovers.hpp"
#include "platform/path_text.hpp"

namespace velmo {

ProgressReport cancelled_report() { return ProgressReport{0, "⏹ 已取消", "", "", "", JobStage::cancelled}; }

namespace {

// One job's events with the probe's facts carried on: the job states them once, and
// every later report, the cancelled one included, bears the latest facts stated.
// Used from the job's thread only.
class FactsCarrier final : public JobEvents {
 public:
  explicit FactsCarrier(JobEvents& to) : to_(to) {}

  void progress(JobId job, const ProgressReport& report) override {
    if (report.facts) facts_ = report.facts;
    if (report.facts || !facts_) return to_.progress(job, report);
    ProgressReport carried = report;
    carried.facts = facts_;
    to_.progress(job, carried);
  }
  void add_item(JobId job, const HistoryItem& item) override { to_.add_item(job, item); }
  void choose_parts(JobId job, const PartsOffer& offer) override { to_.choose_parts(job, offer); }
  void notice(JobId job, const Notice& notice) override { to_.notice(job, notice); }

 private:
  JobEvents& to_;
  std::optional<VideoFacts> facts_;
};

}  // namespace

// Each job's thread holds a shared_ptr to this, so it stays valid even if the registry is
// destroyed first.
struct JobRegistry::Shared {
  mutable std::mutex mutex;
  std::condition_variable ended;
  JobId last_id = 0;
  std::map<JobId, std::shared_ptr<JobControl>> jobs;

  // Files named by the running jobs other than `id`.
  std::vector<std::string> files_of_others(JobId id) const {
    // Lock order is this mutex first, then a control's own; cancel takes them the same way, and
    // the reverse order could deadlock.
    std::lock_guard lock(mutex);
    std::vector<std::string> files;
    for (const auto& [other, control] : jobs) {
      if (other == id) continue;
      auto named = control->files();
      files.insert(files.end(), named.begin(), named.end());
    }
    return files;
  }

  void finish(JobId id) {
    std::lock_guard lock(mutex);
    jobs.erase(id);
    ended.notify_all();
  }
};

JobRegistry::JobRegistry() : shared_(std::make_shared<Shared>()) {}

std::variant<JobId, std::string> JobRegistry::start(JobRequest request, JobTools tools,
                                                    std::shared_ptr<JobEvents> events, std::function<void()> ended) {
  auto control = std::make_shared<JobControl>();
  JobId id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    // Ids start at 1 and are not reused, even when the thread fails to start.
    id = ++shared_->last_id;
    shared_->jobs.emplace(id, control);
  }
  try {
    std::thread([shared = shared_, id, control, request = std::move(request), tools = std::move(tools),
                 events = std::move(events), ended = std::move(ended)] {
      // Taken before the job's tool runs: whatever is in the folder now is not the job's.
      const auto before = FolderSnapshot::take(platform::path_from_utf8(request.outdir));
      FactsCarrier carrier(*events);
      run_job(request, tools, id, carrier, *control);
      if (control->cancelled()) {
        try {
          // Goes through the carrier rather than the job's gated events, which drop every report
          // once the control is cancelled.
          carrier.progress(id, cancelled_report());
          (void)remove_leftovers(platform::path_from_utf8(request.outdir), control->files(), before,
                                 shared->files_of_others(id));
        } catch (...) {
        }
      }
      // Runs before the entry is erased, so waiting cancellers return after it. It must not call
      // cancel_all, which would wait for this very entry.
      if (ended) ended();
      shared->finish(id);
    }).detach();
  } catch (const std::system_error& error) {
    // No thread exists to erase the entry, and leaving it would make cancel_all wait forever.
    shared_->finish(id);
    return std::string(error.what());
  }
  return id;
}

bool JobRegistry::cancel(JobId id) {
  std::unique_lock lock(shared_->mutex);
  auto found = shared_->jobs.find(id);
  // False for an unknown id, a job already ending, or one cancelled before; such a caller does not
  // wait.
  if (found == shared_->jobs.end() || !found->second->cancel()) return false;
  // Waiting releases the mutex, which the job's thread needs to list the others' files and to
  // erase itself.
  shared_->ended.wait(lock, [&] { return shared_->jobs.find(id) == shared_->jobs.end(); });
  return true;
}

void JobRegistry::cancel_all() {
  std::unique_lock lock(shared_->mutex);
  shared_->ended.wait(lock, [&] {
    // Cancelling inside the predicate repeats it at every wake-up, so jobs started during the wait
    // are caught too; jobs already ending refuse the cancel but are still waited for.
    for (const auto& [id, control] : shared_->jobs) control->cancel();
    return shared_->jobs.empty();
  });
}

std::size_t JobRegistry::running() const {
  std::lock_guard lock(shared_->mutex);
  // Counts cancelled jobs too until their cleanup is over.
  return shared_->jobs.size();
}

}  // namespace velmo
