#pragma once
// The loopback replica of yt-dlp's release host (release_host.py) as a C++ test sees
// it, and a loopback proxy (tunnel_proxy.py) that joins every tunnel to it. Each is
// stopped, and its folders removed, when the object goes. Used from the test's thread.
//
// A client reaches the replica by the real host names through trust(): the test CA
// besides the system's, and each host answered by 127.0.0.1:port, so that the
// certificate is checked against the name as it would be on GitHub.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/http_client.hpp"
#include "support/script_server.hpp"
#include "support/temp_folder.hpp"

namespace velmo::testing {

// The hosts the replica answers for, besides a mirror's.
inline const std::vector<std::string>& release_hosts() {
  static const std::vector<std::string> hosts{"github.com", "api.github.com", "release-assets.githubusercontent.com",
                                              "objects.githubusercontent.com"};
  return hosts;
}

class ReleaseHost {
 public:
  struct Options {
    // Also serve the release paths below this https:// address, as a plain mirror.
    std::string mirror_base;
    // Also serve yt-dlp's FFmpeg builds: a folder of release folders named by tag ("latest").
    std::filesystem::path ffmpeg_releases;
    // More of release_host.py's flags, for example {"--rate", "2000"}.
    std::vector<std::string> flags;
  };

  // `releases`: a folder of release folders named by tag (see write_release).
  explicit ReleaseHost(const std::filesystem::path& releases, const Options& options);
  explicit ReleaseHost(const std::filesystem::path& releases) : ReleaseHost(releases, Options{}) {}

  int port() const { return server_.port(); }
  std::filesystem::path ca_file() const { return folder_ / "ca.pem"; }
  platform::HttpTestTrust trust() const;
  // Replaces the control file (JSON; its keys win over the flags) in one step.
  void set_control(const std::string& json) const;
  // Every request so far, "<host> <path>", in order.
  std::vector<std::string> requests() const;

 private:
  TempFolder folder_;
  std::vector<std::string> hosts_;
  ScriptServer server_;
};

// A proxy on loopback speaking HTTP CONNECT and SOCKS5 on one port, joining every
// tunnel to 127.0.0.1:to_port whatever host it names.
class TunnelProxy {
 public:
  explicit TunnelProxy(int to_port);

  int port() const { return server_.port(); }
  // Every tunnel asked for, "CONNECT <host>:<port>" or "SOCKS5 <host>:<port>".
  std::vector<std::string> tunnels() const;

 private:
  TempFolder folder_;
  ScriptServer server_;
};

// Writes the release `tag` into `releases`: one file per (name, bytes).
void write_release(const std::filesystem::path& releases, const std::string& tag,
                   const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace velmo::testing
