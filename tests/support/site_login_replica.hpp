#pragma once
// The replica of the video site (site_replica.py) as the login's tests see it: no
// media, reached by the site's host names through trust() (its certificate besides
// the system's, each host answered by 127.0.0.1:port), its QR code plans set by the
// control file. Stopped, and its folders removed, when the object goes. Used from
// the test's thread.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/http_client.hpp"
#include "support/script_server.hpp"
#include "support/temp_folder.hpp"

namespace velmo::testing {

class SiteLoginReplica {
 public:
  SiteLoginReplica();

  int port() const { return server_.port(); }
  platform::HttpTestTrust trust() const;
  // Replaces the control file (JSON: "plans", "uname", "vip_status") in one step.
  void set_control(const std::string& json) const;
  // Every request so far, "<host> <path>", in order; "overlap poll" marks a poll
  // that came while another was being answered, "held poll" the end of a held one.
  std::vector<std::string> requests() const;
  // How many of the requests were polls of the QR code.
  std::size_t polls() const;

 private:
  TempFolder folder_;
  ScriptServer server_;
};

}  // namespace velmo::testing
