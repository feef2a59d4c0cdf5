// The real window showing the real page while several job threads report through
// the real ReportChannel at a fixed combined rate. Measures, and prints as one JSON
// object for test_report_flood_keeps_window_responsive.py to judge:
//
//  bridge      round trips of page-initiated bridge calls: every 100 ms the page calls
//              api.getDefaultPath() and times it with performance.now() until its
//              Promise settles. This is what "the main loop keeps answering bridge
//              calls" means to the page: the call crosses to the program's UI loop,
//              runs on its own thread, and its answer is queued behind the reports on
//              the same UI-thread queue before it goes back to the page's loop, which
//              is busy running the reports as well.
//  ui_loop     the delay of that UI-thread queue alone: every 100 ms a helper thread
//              queues a timestamped empty task through ui::dispatch (the path of
//              reports and bridge answers) and the task notes when it ran. The queue
//              runs at the lowest priority, so this delay also bounds how long any
//              other work of the program's loop waits. Both are judged: the first is
//              what a person at the window meets, the second is the program's own share.
//  samples     every second while the reports flow: Rss of this process, anonymous
//              memory of the WebKit processes it started (/proc/<pid>/smaps_rollup),
//              and the processor time both have used so far.
//  delivery    reports made, and reports the page's setProgress ran for (the page's own
//              function, wrapped to count calls), in total and for each job; the time
//              from the last report to the page having run it shows whether a backlog
//              built up. Every report carries its job's id, so each job has its own row
//              in the page; the rows shown at the end are counted.
//
// The measuring script and the results travel through the bridge's saveHistory into
// FOLDER/history.json, so nothing in the program is changed for measuring.
//
// usage: velmo_report_flood_test PAGE FOLDER SECONDS [JOBS [REPORTS_PER_SECOND]]
// (20 jobs and 1,000 reports a second unless given; at least 15 seconds)

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/job_registry.hpp"
#include "shell/api.hpp"
#include "shell/report_channel.hpp"
#include "window/desktop_services.hpp"
#include "window/dispatch.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Installs itself once the page's own script has defined setProgress and the bridge
// is there; until then it does nothing and is sent again.
constexpr const char* kInstallProbe = R"JS((() => {
  if (window.floodProbe || typeof window.setProgress !== 'function' || !window.api) return;
  const probe = window.floodProbe = { seen: 0, seenByJob: {}, issued: 0, failed: 0, latencies: [] };
  const shown = window.setProgress;
  window.setProgress = function (...args) {
    probe.seen++;
    probe.seenByJob[args[5]] = (probe.seenByJob[args[5]] || 0) + 1;
    return shown.apply(this, args);
  };
  probe.timer = setInterval(() => {
    probe.issued++;
    const start = performance.now();
    window.api.getDefaultPath().then(() => probe.latencies.push(performance.now() - start), () => probe.failed++);
  }, 100);
  window.api.saveHistory({ ready: true });
})();)JS";

// Stops the bridge calls, gives the last ones a second to settle, and hands back
// everything measured. Runs after every report made before it (same UI queue, in order).
constexpr const char* kFinishProbe = R"JS((() => {
  const probe = window.floodProbe;
  clearInterval(probe.timer);
  const seen = probe.seen;
  const giveUp = performance.now() + 1000;
  const report = () => {
    if (probe.latencies.length + probe.failed < probe.issued && performance.now() < giveUp) {
      setTimeout(report, 10);
      return;
    }
    const rows = document.querySelectorAll('#jobs > .job').length;
    window.api.saveHistory({ result: { seen, seenByJob: probe.seenByJob, rows, issued: probe.issued,
                                       failed: probe.failed, latencies: probe.latencies } });
  };
  report();
})();)JS";

// Reads FOLDER/history.json, which the page writes through saveHistory; null while it
// is missing or does not hold `key`.
Json read_key(const fs::path& file, const char* key) {
  std::ifstream in(file);
  if (!in) return nullptr;
  Json value = Json::parse(in, nullptr, false);
  if (value.is_discarded() || !value.is_object() || !value.contains(key)) return nullptr;
  return value[key];
}

// Kibibytes of `field` ("Rss:", "Anonymous:") in /proc/<pid>/smaps_rollup; 0 when unreadable.
long smaps_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return 0;
}

// Every process below this one (the WebKit web and network processes).
std::vector<pid_t> descendants() {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    pid_t parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2) {
      children[parent].push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  std::vector<pid_t> found;
  std::vector<pid_t> queue{getpid()};
  while (!queue.empty()) {
    const pid_t pid = queue.back();
    queue.pop_back();
    for (pid_t child : children[pid]) {
      found.push_back(child);
      queue.push_back(child);
    }
  }
  return found;
}

// Seconds of processor time `pid` has used so far; 0 when unreadable.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // After the name: state is field 3 of the line; utime and stime are fields 14 and 15.
  for (int number = 3; number < 14 && fields >> field; ++number) {
  }
  long user = 0;
  long system = 0;
  fields >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The WebKit processes are judged by their anonymous memory (heaps, JavaScript, caches):
// their Pss and private figures change whenever another process on the machine maps
// the same WebKit libraries, which a leak check must not see as growth or shrinkage.
Json process_sample(double at_seconds) {
  long webkit_anonymous = 0;
  double webkit_cpu = 0;
  for (pid_t pid : descendants()) {
    webkit_anonymous += smaps_kib(pid, "Anonymous:");
    webkit_cpu += cpu_seconds(pid);
  }
  return {{"at_s", at_seconds},
          {"program_rss_kib", smaps_kib(getpid(), "Rss:")},
          {"webkit_anonymous_kib", webkit_anonymous},
          {"program_cpu_s", cpu_seconds(getpid())},
          {"webkit_cpu_s", webkit_cpu}};
}

Json summary(std::vector<double> values) {
  if (values.empty()) return {{"count", 0}};
  std::sort(values.begin(), values.end());
  const auto at = [&](double share) {
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
  };
  return {{"count", values.size()}, {"p50_ms", at(0.5)}, {"p99_ms", at(0.99)}, {"max_ms", values.back()}};
}

// Delays of the UI-thread queue, noted on the UI thread. The notes are shared with
// the queued tasks, which may outlive this object when a run is cut short.
class QueueDelays {
 public:
  // Any thread: queues an empty task that notes how long it waited.
  void sample() {
    velmo::ui::dispatch([notes = notes_, queued = Clock::now()] {
      const double delay = std::chrono::duration<double, std::milli>(Clock::now() - queued).count();
      std::lock_guard lock(notes->mutex);
      notes->values.push_back(delay);
    });
  }
  std::vector<double> values() const {
    std::lock_guard lock(notes_->mutex);
    return notes_->values;
  }

 private:
  struct Notes {
    std::mutex mutex;
    std::vector<double> values;
  };
  std::shared_ptr<Notes> notes_ = std::make_shared<Notes>();
};

// Job-like threads that report at a combined rate on a fixed schedule (a thread
// that falls behind catches up, so the total stays what was asked for). Job n
// (from 1) reports with its id n as the sixth argument, as the program's jobs do.
class ReportingJobs {
 public:
  ReportingJobs(velmo::ReportChannel& channel, int jobs, int rate) {
    const auto period = std::chrono::nanoseconds(1'000'000'000LL * jobs / rate);
    made_by_job_ = std::vector<std::atomic<long>>(static_cast<std::size_t>(jobs));
    for (int job = 0; job < jobs; ++job) {
      threads_.emplace_back([this, &channel, job, jobs, period] {
        const std::string phase = "下载中（第 " + std::to_string(job + 1) + " 个）";
        auto next = Clock::now() + period * job / jobs;
        for (long n = 0; !stop_.load(); ++n) {
          std::this_thread::sleep_until(next);
          next += period;
          channel.progress(static_cast<velmo::JobId>(job + 1),
                           {static_cast<double>(n % 1000) / 10.0, phase,
                            "视频 " + std::to_string(job) + " – 第 " + std::to_string(n) + " 段.mp4",
                            std::to_string(1 + n % 9) + ".25MiB/s", "00:" + std::to_string(10 + n % 50),
                            velmo::JobStage::downloading});
          made_.fetch_add(1);
          made_by_job_[static_cast<std::size_t>(job)].fetch_add(1);
        }
      });
    }
  }
  ~ReportingJobs() { stop(); }
  ReportingJobs(const ReportingJobs&) = delete;
  ReportingJobs& operator=(const ReportingJobs&) = delete;

  void stop() {
    stop_ = true;
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  long made() const { return made_.load(); }
  // {"1": reports of job 1, ...}, the page's form of the same counts.
  Json made_by_job() const {
    Json counts = Json::object();
    for (std::size_t job = 0; job < made_by_job_.size(); ++job)
      counts[std::to_string(job + 1)] = made_by_job_[job].load();
    return counts;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> made_{0};
  std::vector<std::atomic<long>> made_by_job_;
  std::vector<std::thread> threads_;
};

struct Options {
  fs::path page;
  fs::path folder;
  std::chrono::duration<double> run{60s};
  int jobs = 20;
  int rate = 1000;
  int waiting = 0;  // rows of jobs that wait in the queue (one queued report each) besides the reporting ones
};

// Waits, off the UI thread, until the page has written `key`.
Json wait_for_page(
    const fs::path& history, const char* key, std::chrono::duration<double> limit,
    const std::function<void()>& each_try = [] {}) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    each_try();
    if (Json found = read_key(history, key); !found.is_null()) return found;
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error(std::string("the page did not report ") + key);
}

// Each job's count of reports, the waiting jobs' one queued report each among them.
Json with_waiting(Json made_by_job, const Options& options) {
  for (int waiting = 1; waiting <= options.waiting; ++waiting) made_by_job[std::to_string(options.jobs + waiting)] = 1;
  return made_by_job;
}

// Everything but the window loop, on a thread of its own; the UI thread runs the loop
// as the program does. Throws when the page never answers.
Json measure(const Options& options, velmo::ReportChannel& channel, velmo::ui::MainWindow& window,
             const fs::path& history) {
  auto last_try = Clock::now() - 1s;
  wait_for_page(history, "ready", 30s, [&] {
    if (Clock::now() - last_try < 250ms) return;
    last_try = Clock::now();
    window.run_script(kInstallProbe);
  });

  // Numbered after the reporting jobs, as jobs queued behind them are.
  for (int waiting = 1; waiting <= options.waiting; ++waiting) {
    channel.progress(static_cast<velmo::JobId>(options.jobs + waiting), velmo::queued_report());
  }

  QueueDelays queue;
  Json samples = Json::array();
  const auto start = Clock::now();
  ReportingJobs jobs(channel, options.jobs, options.rate);
  const int run_ticks = static_cast<int>(options.run / 100ms);
  for (int tick = 1; tick <= run_ticks; ++tick) {
    std::this_thread::sleep_until(start + tick * 100ms);
    queue.sample();
    if (tick % 10 == 0) samples.push_back(process_sample(std::chrono::duration<double>(Clock::now() - start).count()));
  }
  jobs.stop();
  const auto stopped = Clock::now();

  window.run_script(kFinishProbe);
  const Json result = wait_for_page(history, "result", 60s);
  const double drained_s = std::chrono::duration<double>(Clock::now() - stopped).count();
  return {{"jobs", options.jobs},
          {"waiting", options.waiting},
          {"rate", options.rate},
          {"seconds", std::chrono::duration<double>(stopped - start).count()},
          {"reports_made", jobs.made() + options.waiting},
          {"reports_seen", result["seen"]},
          {"reports_made_by_job", with_waiting(jobs.made_by_job(), options)},
          {"reports_seen_by_job", result["seenByJob"]},
          {"rows_shown", result["rows"]},
          {"drained_s", drained_s},
          {"bridge_issued", result["issued"]},
          {"bridge_failed", result["failed"]},
          {"bridge", summary(result["latencies"].get<std::vector<double>>())},
          {"ui_loop", summary(queue.values())},
          {"samples", samples}};
}

Options parse(int argc, char** argv) {
  if (argc < 4 || argc > 7) {
    throw std::invalid_argument("usage: PAGE FOLDER SECONDS [JOBS [REPORTS_PER_SECOND [WAITING_JOBS]]]");
  }
  Options options;
  options.page = fs::absolute(argv[1]);
  options.folder = fs::absolute(argv[2]);
  options.run = std::chrono::duration<double>(std::stod(argv[3]));
  if (argc > 4) options.jobs = std::stoi(argv[4]);
  if (argc > 5) options.rate = std::stoi(argv[5]);
  if (argc > 6) options.waiting = std::stoi(argv[6]);
  if (options.jobs < 1 || options.rate < options.jobs || options.waiting < 0 || options.run < 15s) {
    throw std::invalid_argument(
        "JOBS and REPORTS_PER_SECOND must be positive, WAITING_JOBS not negative, SECONDS at least 15");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  velmo::ui::start_window_system(argc, argv);
  try {
    const Options options = parse(argc, argv);
    velmo::StartupSettings settings;
    settings.page_file = options.page.string();
    settings.default_out = options.folder.string();
    settings.history_file = (options.folder / "history.json").string();
    fs::remove(settings.history_file);

    // Set up as the program's main does.
    auto channel = std::make_shared<velmo::ReportChannel>();
    velmo::Api api(settings, channel, velmo::make_desktop());
    auto window = std::make_shared<velmo::ui::MainWindow>(api, velmo::ui::WindowSpec{settings.page_file});
    channel->attach(window);

    Json result;
    std::string failure;
    std::thread measuring([&] {
      try {
        result = measure(options, *channel, *window, settings.history_file);
      } catch (const std::exception& error) {
        failure = error.what();
      }
      velmo::ui::dispatch([&window] { window->close(); });
    });
    window->run_until_closed();
    measuring.join();
    if (!failure.empty()) throw std::runtime_error(failure);
    std::printf("%s\n", result.dump().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::fflush(stderr);
    std::_Exit(1);
  }
  // The WebKit processes end with this one; ending at once, as the program does,
  // skips tearing down a toolkit that other threads no longer use anyway.
  std::fflush(stdout);
  std::_Exit(0);
}
