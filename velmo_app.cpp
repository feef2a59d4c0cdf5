// The program's entry: start-up settings, the bridge object, the window, the loop.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/path_text.hpp"
#include "platform/single_instance.hpp"
#include "shell/api.hpp"
#include "shell/report_channel.hpp"
#include "shell/startup_settings.hpp"
#include "window/desktop_services.hpp"
#include "window/dispatch.hpp"
#include "window/termination_requests.hpp"
#include "window/window.hpp"

namespace {

bool is_existing_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(velmo::platform::path_from_utf8(path), ec);
}

// The window's view of the download jobs.
class ApiJobs final : public velmo::ui::JobControl {
 public:
  explicit ApiJobs(velmo::Api& api) : api_(api) {}
  std::size_t running_jobs() override { return api_.running_jobs(); }
  void stop_all_jobs() override { api_.cancel_all(); }

 private:
  velmo::Api& api_;
};

}  // namespace

int main(int argc, char** argv) {
  const velmo::StartupSettings settings = velmo::compute_startup_settings(velmo::startup_inputs());
  const bool automation = velmo::ui::automation_requested(argc, argv);
  velmo::ui::start_window_system(argc, argv);

  // One list per data folder: a second program would overwrite the first one's saves.
  std::shared_ptr<velmo::ui::MainWindow> window;
  std::error_code ec;
  const auto list_file = std::filesystem::weakly_canonical(velmo::platform::path_from_utf8(settings.history_file), ec);
  const auto role = velmo::platform::claim_single_instance(ec ? settings.history_file : list_file.string(), [&window] {
    velmo::ui::dispatch([&window] {
      if (window) window->present();
    });
  });
  if (role == velmo::platform::InstanceRole::already_running) return 0;

  auto channel = std::make_shared<velmo::ReportChannel>();
  // Never destroyed: bridge calls and download jobs may use it until the process ends.
  velmo::Api api(settings, channel, velmo::make_desktop());

  // The tool check runs yt-dlp, whose start-up would compete with the page's first load.
  window = std::make_shared<velmo::ui::MainWindow>(
      api, velmo::ui::WindowSpec{settings.page_file, automation, std::make_shared<ApiJobs>(api),
                                 [&api] { api.start_tool_check(); }});
  // Every way out while the program runs stops the jobs (and their children) and lets the list's last save land.
  api.on_quit([window] { velmo::ui::dispatch([window] { window->stop_and_close(); }); });
  velmo::ui::on_termination_request([window] { window->stop_and_close(); });
  channel->attach(window);  // from here on reports reach the page
  if (is_existing_file(settings.app_icon)) window->set_icon(settings.app_icon);
  window->run_until_closed();
  api.stop_account();

  // Bridge calls may still be running on detached threads (the jobs have been stopped).
  // Ending with _Exit skips static destructors, which those threads could otherwise
  // meet half-way (a destroyed regex table, a closed stream).
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}
