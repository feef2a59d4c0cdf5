#include "engine/job_registry.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "engine/job_control.hpp"
#include "engine/leftovers.hpp"
#include "platform/path_text.hpp"

namespace velmo {

ProgressReport cancelled_report() { return ProgressReport{0, "⏹ 已取消", "", "", "", JobStage::cancelled}; }

ProgressReport queued_report() {
  return ProgressReport{0, "⏳ 排队中", "等待其他下载完成后开始", "", "", JobStage::queued};
}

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

// A job as it waits for its thread, and what the thread takes.
struct Launch {
  JobId id = 0;
  std::shared_ptr<JobControl> control;
  JobRequest request;
  JobTools tools;
  std::shared_ptr<JobEvents> events;
  std::function<void()> ended;
};

struct JobRegistry::Shared : std::enable_shared_from_this<JobRegistry::Shared> {
  mutable std::mutex mutex;
  std::condition_variable ended;
  JobId last_id = 0;
  std::map<JobId, std::shared_ptr<JobControl>> jobs;
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  std::size_t active = 0;
  // In the order of their numbers; a job is numbered before it joins (its queued
  // report goes out in between), and no later job starts while it is on its way.
  std::deque<Launch> waiting;
  std::set<JobId> joining;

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

  // Takes the waiting jobs that now have a place; the caller holds the lock.
  std::vector<Launch> take_ready() {
    std::vector<Launch> ready;
    while (active < limit && !waiting.empty() && (joining.empty() || waiting.front().id < *joining.begin())) {
      ++active;
      ready.push_back(std::move(waiting.front()));
      waiting.pop_front();
    }
    return ready;
  }

  // A job whose thread could not start ends as a failure, and its place goes on.
  void launch(Launch job) {
    const JobId id = job.id;
    const std::shared_ptr<JobEvents> events = job.events;
    const std::function<void()> ended_hook = job.ended;
    try {
      std::thread([shared = shared_from_this(), job = std::move(job)] { shared->run(job); }).detach();
    } catch (const std::system_error& error) {
      events->progress(id, ProgressReport{0, "❌ 异常", error.what(), "", "", JobStage::failed, FailedStep::error});
      if (ended_hook) ended_hook();
      release_place();
      finish(id);
    }
  }

  void release_place() {
    std::vector<Launch> ready;
    {
      std::lock_guard lock(mutex);
      --active;
      ready = take_ready();
    }
    for (auto& job : ready) launch(std::move(job));
  }

  void run(const Launch& job) {
    const auto& [id, control, request, tools, events, ended_hook] = job;
    // Taken before the job's tool runs: whatever is in the folder now is not the job's.
    const auto before = FolderSnapshot::take(platform::path_from_utf8(request.outdir));
    FactsCarrier carrier(*events);
    run_job(request, tools, id, carrier, *control);
    if (control->cancelled()) {
      try {
        carrier.progress(id, cancelled_report());
        (void)remove_leftovers(platform::path_from_utf8(request.outdir), control->files(), before, files_of_others(id));
      } catch (...) {
      }
    }
    if (ended_hook) ended_hook();
    release_place();
    finish(id);
  }

  // Ends a job that never started: it reports only that it was cancelled.
  void end_unstarted(const Launch& job) {
    try {
      job.events->progress(job.id, cancelled_report());
    } catch (...) {
    }
    if (job.ended) job.ended();
    finish(job.id);
  }

  // The waiting job `id`, taken out of the queue; nothing when it is not waiting.
  std::optional<Launch> take_waiting(JobId id) {
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (it->id != id) continue;
      Launch job = std::move(*it);
      waiting.erase(it);
      return job;
    }
    return std::nullopt;
  }
};

JobRegistry::JobRegistry() : shared_(std::make_shared<Shared>()) {}

void JobRegistry::set_limit(std::size_t limit) {
  std::vector<Launch> ready;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->limit = std::max<std::size_t>(limit, 1);
    ready = shared_->take_ready();
  }
  for (auto& job : ready) shared_->launch(std::move(job));
}

std::variant<JobId, std::string> JobRegistry::start(JobRequest request, JobTools tools,
                                                    std::shared_ptr<JobEvents> events, std::function<void()> ended) {
  Launch job{
      0, std::make_shared<JobControl>(), std::move(request), std::move(tools), std::move(events), std::move(ended)};
  bool now = false;
  {
    std::lock_guard lock(shared_->mutex);
    job.id = ++shared_->last_id;
    shared_->jobs.emplace(job.id, job.control);
    now = shared_->active < shared_->limit && shared_->waiting.empty() && shared_->joining.empty();
    if (now)
      ++shared_->active;
    else
      shared_->joining.insert(job.id);
  }
  const JobId id = job.id;
  if (!now) {
    // Told before it joins the queue, so that its start can only come after.
    job.events->progress(id, queued_report());
    std::vector<Launch> ready;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->joining.erase(id);
      auto place = std::find_if(shared_->waiting.begin(), shared_->waiting.end(),
                                [id](const Launch& other) { return other.id > id; });
      shared_->waiting.insert(place, std::move(job));
      ready = shared_->take_ready();
    }
    // Stopping every job may be waiting for this one to join.
    shared_->ended.notify_all();
    for (auto& next : ready) shared_->launch(std::move(next));
    return id;
  }
  try {
    std::thread([shared = shared_, job = std::move(job)] { shared->run(job); }).detach();
  } catch (const std::system_error& error) {
    {
      std::lock_guard lock(shared_->mutex);
      --shared_->active;
    }
    shared_->finish(id);
    return std::string(error.what());
  }
  return id;
}

bool JobRegistry::cancel(JobId id) {
  std::unique_lock lock(shared_->mutex);
  if (auto waiting = shared_->take_waiting(id)) {
    lock.unlock();
    shared_->end_unstarted(*waiting);
    return true;
  }
  auto found = shared_->jobs.find(id);
  if (found == shared_->jobs.end() || !found->second->cancel()) return false;
  shared_->ended.wait(lock, [&] { return shared_->jobs.find(id) == shared_->jobs.end(); });
  return true;
}

void JobRegistry::cancel_all() {
  std::unique_lock lock(shared_->mutex);
  // The waiting ones first, so that none takes the place of a cancelled one; jobs
  // queued meanwhile are ended in the next round.
  for (;;) {
    while (!shared_->waiting.empty()) {
      Launch job = std::move(shared_->waiting.front());
      shared_->waiting.pop_front();
      lock.unlock();
      shared_->end_unstarted(job);
      lock.lock();
    }
    shared_->ended.wait(lock, [&] {
      for (const auto& [id, control] : shared_->jobs) control->cancel();
      return shared_->jobs.empty() || !shared_->waiting.empty();
    });
    if (shared_->waiting.empty()) return;
  }
}

std::size_t JobRegistry::running() const {
  std::lock_guard lock(shared_->mutex);
  // Counts cancelled jobs too until their cleanup is over.
  return shared_->jobs.size();
}

}  // namespace velmo
