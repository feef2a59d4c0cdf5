// Runs one install of Velmo's own ffmpeg against the release host replica and kills
// itself outright (SIGKILL) when the install reaches its step number N, as a crash or
// a power cut would end it there.
//   velmo_ffmpeg_install_killer ROOT CA_FILE PORT ASSET PROGRAM N

#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "support/release_host.hpp"
#include "tools/ffmpeg_installer.hpp"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: velmo_ffmpeg_install_killer ROOT CA_FILE PORT ASSET PROGRAM N\n";
    return 2;
  }
  velmo::FfmpegInstallerConfig config;
  config.root = argv[1];
  config.trust.extra_ca_file = argv[2];
  for (const auto& host : velmo::testing::release_hosts())
    config.trust.loopback_hosts.emplace_back(host, std::atoi(argv[3]));
  config.build = velmo::platform::FfmpegBuild{argv[4], argv[5]};
  const int kill_at = std::atoi(argv[6]);
  int reached = 0;
  config.step_reached = [&](std::string_view step) {
    if (++reached == kill_at) {
      std::cout << step << std::endl;
      ::raise(SIGKILL);
    }
  };
  const auto outcome = velmo::FfmpegInstaller(config).install({});
  std::cout << "ended: " << outcome.message << " " << outcome.detail << std::endl;
  return outcome.status == velmo::UpdateOutcome::Status::installed ? 0 : 1;
}
