// Runs one update of yt-dlp's own copy against the release host replica and kills
// itself outright (SIGKILL) when the install reaches its step number N, as a crash
// or a power cut would end it there.
//   velmo_ytdlp_install_killer ROOT CA_FILE PORT KEY_FILE PYTHON IN_USE N

#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "release_maker.hpp"
#include "support/release_host.hpp"
#include "tools/ytdlp_updater.hpp"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::cerr << "usage: velmo_ytdlp_install_killer ROOT CA_FILE PORT KEY_FILE PYTHON IN_USE N\n";
    return 2;
  }
  const auto key = velmo::openpgp::read_public_key(velmo::testing::read_whole_file(argv[4]));
  if (!key) return 3;
  velmo::UpdaterConfig config;
  config.root = argv[1];
  config.trust.extra_ca_file = argv[2];
  for (const auto& host : velmo::testing::release_hosts())
    config.trust.loopback_hosts.emplace_back(host, std::atoi(argv[3]));
  config.key = &*key;
  config.python = argv[5];
  const int kill_at = std::atoi(argv[7]);
  int reached = 0;
  config.step_reached = [&](std::string_view step) {
    if (++reached == kill_at) {
      std::cout << step << std::endl;
      ::raise(SIGKILL);
    }
  };
  const auto outcome = velmo::YtdlpUpdater(config).update(argv[6], {});
  std::cout << "ended: " << outcome.message << " " << outcome.detail << std::endl;
  return outcome.status == velmo::UpdateOutcome::Status::installed ? 0 : 1;
}
