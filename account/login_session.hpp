#pragma once
// One QR code's login as it runs: polls the site about once a second on a thread of
// its own until the code is confirmed, expires or fails, and tells each change of
// state. On confirmation it saves the session file (private to the user) in the
// data folder and then reads the account; what it tells holds the account's name
// and membership, never a cookie.
//
// Threads: start, cancel and the destructor from one owning thread. on_state runs on
// the session's thread and must not call cancel or destroy the session.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "account/qr_login.hpp"
#include "platform/process.hpp"

namespace velmo::account {

struct LoginState {
  enum class Stage { not_scanned, scanned, expired, logged_in, failed };
  Stage stage = Stage::not_scanned;
  std::string name;     // logged_in: the account's name ("" when the site did not say)
  bool member = false;  // logged_in: a paying member
  std::string message;  // failed: what the page shows

  bool operator==(const LoginState&) const = default;
};

class LoginSession {
 public:
  struct Options {
    std::filesystem::path data_folder;         // where the session file goes
    std::string proxy;                         // "" or a usable proxy
    platform::HttpTestTrust trust;             // a test's only
    std::chrono::milliseconds interval{1000};  // between the starts of two polls
  };

  LoginSession(std::string key, Options options);
  ~LoginSession();
  LoginSession(const LoginSession&) = delete;
  LoginSession& operator=(const LoginSession&) = delete;

  // Starts polling; a second call does nothing. The last state told is final when
  // it is expired, logged_in or failed.
  void start(std::function<void(const LoginState&)> on_state);
  // Ends the polling at once, cutting a request in flight; no request is made once
  // it returns, and on_state is not called again.
  void cancel();

 private:
  void run();
  // Waits until the next poll is due; false when cancelled first.
  bool wait(std::chrono::steady_clock::time_point until);
  LoginState logged_in(const std::vector<Cookie>& cookies);

  std::string key_;
  Options options_;
  QrLogin client_;
  std::function<void(const LoginState&)> on_state_;
  platform::StopRequest stop_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool cancelled_ = false;
  std::thread thread_;
};

}  // namespace velmo::account
