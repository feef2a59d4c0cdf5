// The program's entry: start-up settings, the bridge object, the window, the loop.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/desktop_services.hpp"
#include "platform/path_text.hpp"
#include "platform/window.hpp"
#include "shell/api.hpp"
#include "shell/report_channel.hpp"
#include "shell/startup_settings.hpp"

namespace {

bool is_existing_file(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(velmo::platform::path_from_utf8(path), ec);
}

}  // namespace

int main(int argc, char** argv) {
  const velmo::StartupSettings settings = velmo::compute_startup_settings(velmo::startup_inputs());
  const bool automation = velmo::platform::automation_requested(argc, argv);
  velmo::platform::start_window_system(argc, argv);

  auto channel = std::make_shared<velmo::ReportChannel>();
  // Never destroyed: bridge calls and download jobs may use it until the process ends.
  velmo::Api api(settings, channel, velmo::make_desktop());

  auto window =
      std::make_shared<velmo::platform::MainWindow>(api, velmo::platform::WindowSpec{settings.UI, automation});
  channel->attach(window);  // _window: from here on reports reach the page
  if (is_existing_file(settings.APP_ICON)) window->set_icon(settings.APP_ICON);
  window->run_until_closed();

  // Download jobs and bridge calls may still be running on detached threads. Ending
  // with _Exit skips static destructors, which those threads could otherwise meet
  // half-way (a destroyed regex table, a closed stream). yt-dlp children keep running.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}
