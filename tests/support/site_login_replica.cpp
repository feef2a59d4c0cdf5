/*
 * Runs the site replica script with its log, control file and certificate in a temporary folder,
 * while trust() maps three host names to its port. Counting polls reads the whole log again, so
 * each call reflects what has been written by then.
 */
#include "support/site_login_replica.hpp"

#include <fstream>
#include <stdexcept>

namespace velmo::testing {

SiteLoginReplica::SiteLoginReplica()
    : server_(support_script("site_replica.py"), {"--ca-file", folder_ / "ca.pem", "--log", folder_ / "requests",
                                                  "--control", folder_ / "control.json", "--lifetime", "300"}) {}

platform::HttpTestTrust SiteLoginReplica::trust() const {
  platform::HttpTestTrust trust;
  trust.extra_ca_file = (folder_ / "ca.pem").string();
  for (const char* host : {"passport.bilibili.com", "api.bilibili.com", "www.bilibili.com"}) {
    trust.loopback_hosts.emplace_back(host, port());
  }
  return trust;
}

void SiteLoginReplica::set_control(const std::string& json) const {
  const auto staged = folder_ / "control.json.new";
  {
    // The inner block closes the stream before the rename, so the file is complete under its final
    // name.
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out << json;
    if (!out.flush()) throw std::runtime_error("cannot write " + staged.string());
  }
  std::filesystem::rename(staged, folder_ / "control.json");
}

std::vector<std::string> SiteLoginReplica::requests() const {
  std::vector<std::string> lines;
  std::ifstream in(folder_ / "requests");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t SiteLoginReplica::polls() const {
  std::size_t count = 0;
  for (const auto& line : requests()) {
    // The match starts at the host, so "held poll" and "overlap poll" lines are not counted.
    if (line.starts_with("passport.bilibili.com /x/passport-login/web/qrcode/poll?")) ++count;
  }
  return count;
}

}  // namespace velmo::testing
