// The program's window with the account's requests sent to the loopback replica of
// the site, which the shipped program cannot do: for the test that reads the QR
// code off the screen (test_qr_login_window.py). The environment names the
// replica: VELMO_TEST_SITE_CA (its certificate) and VELMO_TEST_SITE_PORT.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/http_client.hpp"
#include "platform/locations.hpp"
#include "shell/api.hpp"
#include "shell/report_channel.hpp"
#include "shell/startup_settings.hpp"
#include "window/desktop_services.hpp"
#include "window/dispatch.hpp"
#include "window/window.hpp"

int main(int argc, char** argv) {
  const velmo::StartupSettings settings = velmo::compute_startup_settings(velmo::startup_inputs());
  const bool automation = velmo::ui::automation_requested(argc, argv);
  velmo::ui::start_window_system(argc, argv);

  velmo::platform::HttpTestTrust trust;
  trust.extra_ca_file = velmo::platform::environment_variable("VELMO_TEST_SITE_CA").value_or("");
  const int port = std::atoi(velmo::platform::environment_variable("VELMO_TEST_SITE_PORT").value_or("").c_str());
  if (trust.extra_ca_file.empty() || port <= 0) {
    std::fprintf(stderr, "VELMO_TEST_SITE_CA and VELMO_TEST_SITE_PORT must name the site replica\n");
    return 2;
  }
  for (const char* host : {"passport.bilibili.com", "api.bilibili.com"}) trust.loopback_hosts.emplace_back(host, port);

  auto channel = std::make_shared<velmo::ReportChannel>();
  velmo::Api api(settings, channel, velmo::make_desktop(), std::chrono::seconds(120), {}, trust);
  auto window = std::make_shared<velmo::ui::MainWindow>(api, velmo::ui::WindowSpec{settings.page_file, automation});
  api.on_quit([window] { velmo::ui::dispatch([window] { window->stop_and_close(); }); });
  channel->attach(window);
  window->run_until_closed();
  api.stop_account();
  std::fflush(stdout);
  std::_Exit(0);
}
