// The window closed while download jobs keep reporting. Built with AddressSanitizer or
// ThreadSanitizer; GLib criticals are made fatal by the test's environment, so a script
// delivered to a destroyed view, or any other use of it, ends the run with a report.
//
// usage: velmo_window_close_<sanitizer> PAGE HISTORY_FILE
// PAGE calls api.saveHistory once its setProgress has run; HISTORY_FILE is where
// that lands, which proves that reports reached the page before the window closed.

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shell/api.hpp"
#include "shell/report_channel.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;

class NoDesktop final : public velmo::Desktop {
 public:
  std::string choose_folder(const std::string&) override { throw std::runtime_error("no desktop in this test"); }
  std::string choose_file(const std::string&) override { throw std::runtime_error("no desktop in this test"); }
  void open_path(const std::string&) override { throw std::runtime_error("no desktop in this test"); }
};

void pump_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(1ms);
  }
}

bool wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::error_code ec;
  while (!std::filesystem::exists(file, ec)) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump_for(10ms);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PAGE HISTORY_FILE\n", argv[0]);
    return 2;
  }
  const std::filesystem::path history = argv[2];
  velmo::ui::start_window_system(argc, argv);

  velmo::StartupSettings settings;
  settings.page_file = argv[1];
  settings.history_file = history.string();
  settings.default_out = history.parent_path().string();
  auto channel = std::make_shared<velmo::ReportChannel>();
  velmo::Api api(settings, channel, std::make_shared<NoDesktop>());

  auto window = std::make_shared<velmo::ui::MainWindow>(api, velmo::ui::WindowSpec{settings.page_file});
  channel->attach(window);

  std::atomic<bool> stop{false};
  std::atomic<long> reports{0};
  std::vector<std::thread> jobs;
  for (int job = 0; job < 4; ++job) {
    jobs.emplace_back([&, job] {
      for (int n = 0; !stop.load(); ++n) {
        const auto id = static_cast<velmo::JobId>(job + 1);
        channel->progress(
            id, {n % 100, "job " + std::to_string(job), "第 " + std::to_string(n) + " 条", "1.0MiB/s", "00:01"});
        if (n % 50 == 0) channel->add_item(id, {"f.mp4", "1.0 MB", "00:00:00", "/tmp", "/tmp/f.mp4"});
        reports.fetch_add(1);
        std::this_thread::sleep_for(1ms);
      }
    });
  }

  const bool delivered = wait_for_file(history, 20s);
  const long before_close = reports.load();
  window->close();
  window.reset();  // from here on only the channel holds the window, as in the program
  pump_for(1500ms);
  const long after_close = reports.load() - before_close;

  stop = true;
  for (auto& job : jobs) job.join();
  pump_for(200ms);

  std::printf("reports before close: %ld, after close: %ld, page saw them: %s\n", before_close, after_close,
              delivered ? "yes" : "no");
  std::fflush(stdout);  // the leak check at exit ends the process without flushing
  if (!delivered) {
    std::fprintf(stderr, "the page never received a report\n");
    return 1;
  }
  if (after_close < 100) {
    std::fprintf(stderr, "the jobs did not keep reporting after the close\n");
    return 1;
  }
  return 0;
}
