#pragma once
// The site account as the program keeps it: the QR code login in progress, the
// session Velmo saved (account/stored_session.hpp), whether it still holds, and its
// end. What the page hears of it holds the account's name and membership, never a
// cookie:
//   qrLoginState({stage, name, member, message})  while a QR code login runs
//     stage: not_scanned, scanned, expired, logged_in, failed
//   setAccount({state: "expired"})                when a background check finds the
//                                                 kept session no longer holds
// Both are called only where the page defines them.
//
// Threads: every member from any thread except the UI thread (they block for one
// request to the site at most); several at once are fine. stop() ends all of it for
// good; the destructor stops too.

#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "account/login_session.hpp"
#include "account/session_copy.hpp"
#include "engine/reports.hpp"
#include "platform/http_client.hpp"
#include "platform/process.hpp"
#include "settings/settings_store.hpp"
#include "shell/report_channel.hpp"

namespace velmo {

class SiteAccount {
 public:
  using Json = nlohmann::ordered_json;

  // `data_folder` holds the session file (copies a program before this one left
  // are removed); the proxy of each request is the one the settings store of
  // `settings_file` holds then; `trust` is a test's only.
  SiteAccount(std::string data_folder, const std::string& settings_file, std::shared_ptr<ReportChannel> channel,
              platform::HttpTestTrust trust = {});
  ~SiteAccount();
  SiteAccount(const SiteAccount&) = delete;
  SiteAccount& operator=(const SiteAccount&) = delete;

  // The kept session as the site sees it now:
  //   {"state": "none"}                                   no session kept
  //   {"state": "logged_in", "name", "member", "checked"} checked false: the site could
  //                                                       not be asked, the name is ""
  //   {"state": "expired"}                                the site no longer knows it;
  //                                                       the file is removed
  //   {"state": "refused", "message"}                     a file that is not private to
  //                                                       this user or broken; not used
  Json account();
  // Shows a new QR code: its address {"url"}, after which the polling reports through
  // qrLoginState. Ends a login already running first. Throws std::runtime_error with
  // the text to show when the site gives no code.
  Json start_qr_login();
  // Ends the QR code login at once (no request to the site follows); false when none ran.
  bool cancel_qr_login();
  // Ends the session at the site when it can, and always removes the file:
  // {"ok": true, "msg": ""}, or ok false with what went wrong (the file is gone
  // unless msg says it could not be removed).
  Json log_out();

  // For a download that uses the account: a copy of the kept session for its runs
  // of yt-dlp (see account/session_copy.hpp), when a usable one is kept; the copy
  // goes with the object.
  std::unique_ptr<account::SessionCopy> session_for_download();
  // Checks the kept session in the background (one check at a time; a call while
  // one runs is dropped); an expired one is removed and the page told.
  void check_session_later();
  void stop();

 private:
  std::string proxy() const;
  account::QrLogin client() const;

  std::string data_folder_;
  std::shared_ptr<settings::SettingsStore> settings_;
  std::shared_ptr<ReportChannel> channel_;
  platform::HttpTestTrust trust_;
  // Cuts every request of a check or of account() once stop() runs.
  platform::StopRequest stopping_;

  std::mutex mutex_;
  bool stopped_ = false;
  std::unique_ptr<account::LoginSession> login_;
  // The code being generated, so that a cancel cuts that request too.
  std::shared_ptr<platform::StopRequest> generating_;
  std::thread checker_;
  std::atomic<bool> checking_{false};
  std::atomic<unsigned> copies_made_{0};
};

// A job's events passed on as they are; a login notice (the download was offered
// less than a login gets) starts a check of the kept session.
std::shared_ptr<JobEvents> watch_session(std::shared_ptr<JobEvents> events, std::weak_ptr<SiteAccount> account);

}  // namespace velmo
