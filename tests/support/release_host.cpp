/*
 * Starts loopback servers as Python scripts and talks to them through files in a temporary folder.
 * Their paths go out on the command line; the log is read back line by line, and a control file
 * can be swapped in while the server runs. The host names gathered at construction are later
 * paired with the server's port, so a client can reach it by name.
 */
#include "support/release_host.hpp"

#include <fstream>
#include <stdexcept>

namespace velmo::testing {
namespace {

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing before the check brings out buffered write errors, which the destructor would
  // swallow; a failed open shows up here too.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

// The host of an https:// address: what lies between "//" and the next "/" or ":".
std::string host_of(const std::string& address) {
  std::size_t start = address.find("//");
  if (start == std::string::npos) return {};
  start += 2;
  // With neither character after the host, npos - start is an oversized count, which substr cuts
  // to the end of the text.
  return address.substr(start, address.find_first_of("/:", start) - start);
}

std::vector<std::string> release_host_arguments(const TempFolder& folder, const std::filesystem::path& releases,
                                                const ReleaseHost::Options& options) {
  std::vector<std::string> arguments{"--releases", releases.string(),
                                     "--ca-file",  folder / "ca.pem",
                                     "--log",      folder / "requests",
                                     "--control",  folder / "control.json",
                                     "--lifetime", "300"};
  if (!options.mirror_base.empty()) {
    arguments.insert(arguments.end(), {"--mirror", options.mirror_base});
  }
  if (!options.ffmpeg_releases.empty()) {
    arguments.insert(arguments.end(), {"--ffmpeg-releases", options.ffmpeg_releases.string()});
  }
  arguments.insert(arguments.end(), options.flags.begin(), options.flags.end());
  return arguments;
}

std::vector<std::string> hosts_with(const std::string& mirror_base) {
  std::vector<std::string> hosts = release_hosts();
  if (!mirror_base.empty()) hosts.push_back(host_of(mirror_base));
  return hosts;
}

}  // namespace

// folder_ is declared before server_: its path exists when the arguments are built, and the server
// goes before the folder is removed.
ReleaseHost::ReleaseHost(const std::filesystem::path& releases, const Options& options)
    : hosts_(hosts_with(options.mirror_base)),
      server_(support_script("release_host.py"), release_host_arguments(folder_, releases, options)) {}

platform::HttpTestTrust ReleaseHost::trust() const {
  platform::HttpTestTrust trust;
  trust.extra_ca_file = ca_file().string();
  for (const auto& host : hosts_) trust.loopback_hosts.emplace_back(host, port());
  return trust;
}

void ReleaseHost::set_control(const std::string& json) const {
  // Staged beside the target, so the rename stays within one file system and a reader finds the
  // old or the new text, not a half-written one.
  const auto staged = folder_ / "control.json.new";
  write_file(staged, json);
  std::filesystem::rename(staged, folder_ / "control.json");
}

std::vector<std::string> ReleaseHost::requests() const { return read_lines(folder_ / "requests"); }

TunnelProxy::TunnelProxy(int to_port)
    : server_(support_script("tunnel_proxy.py"),
              {"--to", std::to_string(to_port), "--log", folder_ / "tunnels", "--lifetime", "300"}) {}

std::vector<std::string> TunnelProxy::tunnels() const { return read_lines(folder_ / "tunnels"); }

void write_release(const std::filesystem::path& releases, const std::string& tag,
                   const std::vector<std::pair<std::string, std::string>>& files) {
  const auto folder = releases / tag;
  // A folder already there is accepted: files of the same name are replaced, others stay.
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : files) write_file(folder / name, bytes);
}

}  // namespace velmo::testing
