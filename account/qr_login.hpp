#pragma once
// The site's login by QR code: a code to show, its state while the phone app scans
// and confirms it, the account behind a session and the end of a session. Each call
// is one HTTPS request; errors are values whose text the page can show as it is
// (Chinese) and which never hold a cookie.
//
// Threads: one QrLogin is used from one thread at a time; its calls block for as
// long as the request runs, so never on the UI thread.

#include <string>
#include <variant>
#include <vector>

#include "account/session_cookies.hpp"
#include "platform/http_client.hpp"
#include "platform/process.hpp"

namespace velmo::account {

struct LoginError {
  std::string message;
};

struct QrCode {
  std::string url;  // what the QR code encodes
  std::string key;  // what the polls name
};

namespace poll {
struct NotScanned {};
struct Scanned {};  // waiting for the confirmation in the app
struct Expired {};
struct LoggedIn {
  std::vector<Cookie> cookies;
};
struct Failed {
  std::string message;
};
}  // namespace poll

using PollState = std::variant<poll::NotScanned, poll::Scanned, poll::Expired, poll::LoggedIn, poll::Failed>;

struct Account {
  bool logged_in = false;
  std::string name;
  bool member = false;
};

class QrLogin {
 public:
  QrLogin() = default;
  // A test's trust, handed to the HTTPS client as it is.
  explicit QrLogin(platform::HttpTestTrust trust) : client_(std::move(trust)) {}

  // `proxy`: "" or a proxy that platform::is_usable_proxy takes.
  void set_proxy(std::string proxy) { proxy_ = std::move(proxy); }

  // `stop` ends a request in flight (its answer is then an error).
  std::variant<QrCode, LoginError> generate(const platform::StopRequest* stop = nullptr);
  PollState poll(const std::string& key, const platform::StopRequest* stop = nullptr);
  // A session the site no longer knows is an account that is not logged in, not an error.
  std::variant<Account, LoginError> account(const std::vector<Cookie>& cookies,
                                            const platform::StopRequest* stop = nullptr);
  std::variant<std::monostate, LoginError> logout(const std::vector<Cookie>& cookies,
                                                  const platform::StopRequest* stop = nullptr);

 private:
  platform::HttpRequest request(std::string url, const std::vector<Cookie>& cookies,
                                const platform::StopRequest* stop) const;

  platform::HttpClient client_;
  std::string proxy_;
};

}  // namespace velmo::account
