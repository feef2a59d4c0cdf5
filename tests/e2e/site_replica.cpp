/*
 * Starts the replica script with a folder of its own and points XDG_CONFIG_HOME into it until the
 * object is destroyed. The script is told to keep its request log and certificate file in that
 * folder, and the accessors work from those paths, so they need the object alive.
 */
#include "site_replica.hpp"

#include <stdlib.h>

#include <fstream>

namespace velmo::e2e {

std::string site_replica_script() { return VELMO_E2E_SUPPORT_DIR "/site_replica.py"; }

std::string watch_link(const std::string& id) { return "https://www.bilibili.com/video/" + id; }

SiteReplica::SiteReplica(int rate) {
  // Saved before any change. The variable is set last, so a server that throws on start leaves the
  // environment as it was: the destructor would not run then.
  if (const char* old = ::getenv("XDG_CONFIG_HOME")) saved_config_home_ = old;
  const std::string config_home = folder_ / "config";
  // The media are kept beside the shared test media so that only the first run makes them.
  server_.emplace(LoopbackServer::Script{
      site_replica_script(),
      {"--media", shared_media_folder() + "-replica", "--rate", std::to_string(rate), "--log", folder_ / "requests",
       "--config-home", config_home, "--lifetime", "600", "--ca-file", folder_ / "ca.pem"}});
  ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
}

SiteReplica::~SiteReplica() {
  if (saved_config_home_) {
    ::setenv("XDG_CONFIG_HOME", saved_config_home_->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

platform::HttpTestTrust SiteReplica::trust() const {
  platform::HttpTestTrust trust;
  trust.extra_ca_file = (folder_ / "ca.pem").string();
  for (const char* host : {"passport.bilibili.com", "api.bilibili.com", "www.bilibili.com"}) {
    trust.loopback_hosts.emplace_back(host, port());
  }
  return trust;
}

std::vector<std::string> SiteReplica::requests() const {
  std::vector<std::string> lines;
  std::ifstream log(folder_ / "requests");
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> SiteReplica::refused() const {
  std::vector<std::string> lines = requests();
  // Keeps the "refused " lines in log order.
  std::erase_if(lines, [](const std::string& line) { return !line.starts_with("refused "); });
  return lines;
}

}  // namespace velmo::e2e
