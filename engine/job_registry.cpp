#include "engine/job_registry.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/job_control.hpp"
#include "engine/leftovers.hpp"
#include "platform/path_text.hpp"

namespace velmo {

ProgressReport cancelled_report() { return ProgressReport{0, "⏹ 已取消", "", "", ""}; }

namespace {

// One job's reports, tagged with its number.
class NumberedReporter final : public Reporter {
 public:
  NumberedReporter(JobSink& sink, JobId id) : sink_(sink), id_(id) {}
  void progress(const ProgressReport& report) override { sink_.progress(report, id_); }
  void add_item(const HistoryItem& item) override { sink_.add_item(item, id_); }
  void choose_parts(const PartsOffer& offer) override { sink_.choose_parts(offer, id_); }
  void notice(const Notice& notice) override { sink_.notice(notice, id_); }

 private:
  JobSink& sink_;
  JobId id_;
};

}  // namespace

struct JobRegistry::Shared {
  mutable std::mutex mutex;
  std::condition_variable ended;
  JobId last_id = 0;
  std::map<JobId, std::shared_ptr<JobControl>> jobs;

  // Files named by the running jobs other than `id`.
  std::vector<std::string> files_of_others(JobId id) const {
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

std::variant<JobId, std::string> JobRegistry::start(JobRequest request, JobTools tools, std::shared_ptr<JobSink> sink,
                                                    std::function<void()> ended) {
  auto control = std::make_shared<JobControl>();
  JobId id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    id = ++shared_->last_id;
    shared_->jobs.emplace(id, control);
  }
  try {
    std::thread([shared = shared_, id, control, request = std::move(request), tools = std::move(tools),
                 sink = std::move(sink), ended = std::move(ended)] {
      // Taken before the job's tool runs: whatever is in the folder now is not the job's.
      const auto before = FolderSnapshot::take(platform::path_from_utf8(request.outdir));
      NumberedReporter reporter(*sink, id);
      run_job(request, tools, reporter, *control);
      if (control->cancelled()) {
        try {
          sink->progress(cancelled_report(), id);
          (void)remove_leftovers(platform::path_from_utf8(request.outdir), control->files(), before,
                                 shared->files_of_others(id));
        } catch (...) {
        }
      }
      if (ended) ended();
      shared->finish(id);
    }).detach();
  } catch (const std::system_error& error) {
    shared_->finish(id);
    return std::string(error.what());
  }
  return id;
}

bool JobRegistry::cancel(JobId id) {
  std::unique_lock lock(shared_->mutex);
  auto found = shared_->jobs.find(id);
  if (found == shared_->jobs.end() || !found->second->cancel()) return false;
  shared_->ended.wait(lock, [&] { return shared_->jobs.find(id) == shared_->jobs.end(); });
  return true;
}

void JobRegistry::cancel_all() {
  std::unique_lock lock(shared_->mutex);
  shared_->ended.wait(lock, [&] {
    for (const auto& [id, control] : shared_->jobs) control->cancel();
    return shared_->jobs.empty();
  });
}

std::size_t JobRegistry::running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->jobs.size();
}

}  // namespace velmo
