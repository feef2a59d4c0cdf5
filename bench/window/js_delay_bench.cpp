// Delay from a script call made on a job thread (ReportChannel::run) to the page
// function running in the window, at a fixed rate. Run under an X display by
// bench_window.py, which prints the figures.
//
// Both ends read the wall clock: the job thread when it calls, the page (Date.now,
// whole milliseconds, rounded down) when the function runs; performance.timeOrigin
// is not used because it drifts from the wall clock by a millisecond or more. Each
// delay is therefore up to 1 ms short.
//
// usage: velmo_js_delay_bench FOLDER CALLS_PER_SECOND SECONDS
// FOLDER receives the bench page and the delays the page measured; the result is
// printed as one JSON object: {"calls": n, "median_ms": m, "p99_ms": p, "max_ms": x}.

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "shell/api.hpp"
#include "shell/report_channel.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The page tells when it has loaded and hands back its measurements through the
// bridge's saveHistory, which writes them to the history file.
constexpr const char* kPage = R"HTML(<!DOCTYPE html><meta charset="utf-8"><p id="n">0</p>
<script>
const delays = [];
function tick(i, sentMillis) {
  delays.push(Date.now() - sentMillis);
  document.getElementById('n').textContent = String(i);
}
function finish() { window.api.saveHistory({ delays }); }
addEventListener('load', () => window.api.saveHistory({ loaded: true }));
</script>
)HTML";

class NoDesktop final : public velmo::Desktop {
 public:
  std::string choose_folder(const std::string&) override { throw std::runtime_error("no desktop"); }
  std::string choose_file(const std::string&) override { throw std::runtime_error("no desktop"); }
  void open_path(const std::string&) override { throw std::runtime_error("no desktop"); }
};

// Runs the window loop, as the program does, until the history file holds `key`.
nlohmann::json wait_for_history(const fs::path& file, const char* key, std::chrono::seconds limit) {
  struct Watch {
    fs::path file;
    const char* key;
    nlohmann::json found;
    bool done = false;
  } watch{file, key, {}, false};
  const guint timer = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto& w = *static_cast<Watch*>(data);
        std::ifstream in(w.file);
        nlohmann::json value = nlohmann::json::parse(in, nullptr, false);
        if (!value.is_discarded() && value.is_object() && value.contains(w.key)) {
          w.found = value[w.key];
          w.done = true;
        }
        return G_SOURCE_CONTINUE;
      },
      &watch);
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!watch.done && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(timer);
  if (!watch.done) throw std::runtime_error(std::string("the page did not report ") + key);
  return watch.found;
}

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER CALLS_PER_SECOND SECONDS\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  const int rate = std::stoi(argv[2]);
  const int seconds = std::stoi(argv[3]);
  velmo::ui::start_window_system(argc, argv);

  velmo::StartupSettings settings;
  settings.page_file = (folder / "bench.html").string();
  settings.history_file = (folder / "history.json").string();
  fs::create_directories(folder);
  std::ofstream(settings.page_file) << kPage;
  fs::remove(settings.history_file);
  auto channel = std::make_shared<velmo::ReportChannel>();
  velmo::Api api(settings, channel, std::make_shared<NoDesktop>());
  auto window = std::make_shared<velmo::ui::MainWindow>(api, velmo::ui::WindowSpec{settings.page_file});
  channel->attach(window);

  try {
    wait_for_history(settings.history_file, "loaded", 30s);
    const int calls = rate * seconds;
    std::thread job([&] {
      const auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
      auto next = std::chrono::steady_clock::now();
      for (int i = 0; i < calls; ++i) {
        std::this_thread::sleep_until(next);
        next += period;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        channel->run(velmo::ScriptCall("tick").arg(i).arg(std::chrono::duration<double, std::milli>(now).count()));
      }
      channel->run(velmo::ScriptCall("finish"));
    });
    const nlohmann::json delays = wait_for_history(settings.history_file, "delays", std::chrono::seconds(seconds + 30));
    job.join();
    std::vector<double> values = delays.get<std::vector<double>>();
    if (values.size() != static_cast<std::size_t>(calls)) throw std::runtime_error("calls were lost");
    std::printf("{\"calls\": %zu, \"median_ms\": %.3f, \"p99_ms\": %.3f, \"max_ms\": %.3f}\n", values.size(),
                percentile(values, 0.5), percentile(values, 0.99), *std::max_element(values.begin(), values.end()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  std::fflush(stdout);
  // The window and the WebKit processes end with the process; nothing to tidy.
  std::_Exit(0);
}
