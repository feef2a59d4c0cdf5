#pragma once
// The loopback replica of the video site (tests/support/site_replica.py) as a C++
// test sees it: started with its own yt-dlp user configuration, which routes every
// yt-dlp this process starts through the replica (XDG_CONFIG_HOME is set for the
// object's life and restored after). Stopped, and its folders removed, when the
// object goes. One at a time per process; used from the test's thread.

#include <optional>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "platform/http_client.hpp"
#include "support/temp_folder.hpp"

namespace velmo::e2e {

// Identifiers of the replica's catalogue.
namespace replica {
inline constexpr const char* kOnePart = "BV1oNe4y1P7a";
inline constexpr const char* kOnePartAv = "av170001";
inline constexpr const char* kThreeParts = "BV1tHr4e3P7a";
inline constexpr const char* kLongTitle = "BV1LoNg0T1tL";
inline constexpr const char* kLongParts = "BV1LoNgP4rTs";
inline constexpr const char* kLongAscii = "BV1AsC11T1tL";
inline constexpr const char* kLongEmoji = "BV1EmOj1T1tL";
inline constexpr const char* kTitleAtTheLimit = "BV1F1tsT1tL0";
inline constexpr const char* kLoginOnly = "BV1L0g1nOnLy";
inline constexpr const char* kRefused = "BV1Pr3c0nd12";
inline constexpr const char* kTwoHundredParts = "BV1Tw0HuNdrd";
// The cookie that unlocks kLoginOnly's best format.
inline constexpr const char* kLoginCookie = "SESSDATA=velmo-test-login";
}  // namespace replica

class SiteReplica {
 public:
  // `rate`: media bytes a second per connection (0: unpaced).
  explicit SiteReplica(int rate = 0);
  ~SiteReplica();
  SiteReplica(const SiteReplica&) = delete;
  SiteReplica& operator=(const SiteReplica&) = delete;

  int port() const { return server_->port(); }
  // What a client of the program's own (the QR code login) needs to reach the
  // replica by the site's host names and trust its certificate.
  platform::HttpTestTrust trust() const;
  // Every request the replica saw, "<host> <path>", in order.
  std::vector<std::string> requests() const;
  // The requests it refused, "refused <host><path>" (a host it does not serve, or a
  // play-info request whose signature did not hold).
  std::vector<std::string> refused() const;

 private:
  testing::TempFolder folder_;
  std::optional<std::string> saved_config_home_;
  std::optional<LoopbackServer> server_;
};

std::string site_replica_script();
// https://www.bilibili.com/video/<id>
std::string watch_link(const std::string& id);

}  // namespace velmo::e2e
