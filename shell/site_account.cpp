#include "shell/site_account.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <variant>

#include "account/stored_session.hpp"
#include "engine/download_options.hpp"
#include "platform/path_text.hpp"

namespace velmo {
namespace {

constexpr const char* kStopping = "程序正在退出";
constexpr const char* kCancelled = "已取消";

std::string stage_name(account::LoginState::Stage stage) {
  switch (stage) {
    case account::LoginState::Stage::not_scanned:
      return "not_scanned";
    case account::LoginState::Stage::scanned:
      return "scanned";
    case account::LoginState::Stage::expired:
      return "expired";
    case account::LoginState::Stage::logged_in:
      return "logged_in";
    case account::LoginState::Stage::failed:
      return "failed";
  }
  return "failed";
}

nlohmann::ordered_json login_state_record(const account::LoginState& state) {
  return {
      {"stage", stage_name(state.stage)}, {"name", state.name}, {"member", state.member}, {"message", state.message}};
}

// The events of one job, with a check of the session after a login notice.
class SessionWatch final : public JobEvents {
 public:
  SessionWatch(std::shared_ptr<JobEvents> events, std::weak_ptr<SiteAccount> account)
      : events_(std::move(events)), account_(std::move(account)) {}

  void progress(JobId job, const ProgressReport& report) override { events_->progress(job, report); }
  void add_item(JobId job, const HistoryItem& item) override { events_->add_item(job, item); }
  void choose_parts(JobId job, const PartsOffer& offer) override { events_->choose_parts(job, offer); }
  void notice(JobId job, const Notice& notice) override {
    events_->notice(job, notice);
    if (notice.kind != "login") return;
    if (auto account = account_.lock()) account->check_session_later();
  }

 private:
  std::shared_ptr<JobEvents> events_;
  // A job may outlast the account's owner; it then checks nothing.
  std::weak_ptr<SiteAccount> account_;
};

}  // namespace

SiteAccount::SiteAccount(std::string data_folder, const std::string& settings_file,
                         std::shared_ptr<ReportChannel> channel, platform::HttpTestTrust trust)
    : data_folder_(std::move(data_folder)),
      settings_(settings::SettingsStore::shared(platform::path_from_utf8(settings_file))),
      channel_(std::move(channel)),
      trust_(std::move(trust)) {
  if (!data_folder_.empty()) account::remove_session_copies(platform::path_from_utf8(data_folder_));
}

SiteAccount::~SiteAccount() { stop(); }

std::string SiteAccount::proxy() const { return settings_->update_settings().proxy; }

SiteAccount::Json SiteAccount::account() {
  const std::filesystem::path folder = platform::path_from_utf8(data_folder_);
  std::error_code error;
  const auto status = std::filesystem::symlink_status(account::session_file_in(folder), error);
  if (status.type() == std::filesystem::file_type::not_found) return Json{{"state", "none"}};
  auto loaded = account::load_session(folder);
  if (auto* refused = std::get_if<account::LoginError>(&loaded)) {
    return Json{{"state", "refused"}, {"message", refused->message}};
  }
  const auto& session = std::get<account::StoredSession>(loaded);
  account::QrLogin client(trust_);
  client.set_proxy(proxy());
  auto answer = client.account(session.cookies, &stopping_);
  if (auto* known = std::get_if<account::Account>(&answer); known != nullptr && known->logged_in) {
    return Json{{"state", "logged_in"}, {"name", known->name}, {"member", known->member}, {"checked", true}};
  }
  if (std::holds_alternative<account::LoginError>(answer)) {
    return Json{{"state", "logged_in"}, {"name", ""}, {"member", false}, {"checked", false}};
  }
  // Only the session that was asked about goes: a login that has just saved a new one keeps it.
  auto now = account::load_session(folder);
  auto* kept = std::get_if<account::StoredSession>(&now);
  if (kept != nullptr && account::cookie_value(kept->cookies, account::kSessionCookie) ==
                             account::cookie_value(session.cookies, account::kSessionCookie)) {
    std::filesystem::remove(kept->file, error);
  }
  return Json{{"state", "expired"}};
}

SiteAccount::Json SiteAccount::start_qr_login() {
  auto generating = std::make_shared<platform::StopRequest>();
  std::unique_ptr<account::LoginSession> previous;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) throw std::runtime_error(kStopping);
    previous = std::move(login_);
    if (generating_) generating_->request();
    generating_ = generating;
  }
  previous.reset();

  const std::string proxy_address = proxy();
  account::QrLogin client(trust_);
  client.set_proxy(proxy_address);
  auto code = client.generate(generating.get());
  if (auto* failed = std::get_if<account::LoginError>(&code)) {
    throw std::runtime_error(generating->requested() ? kCancelled : failed->message);
  }
  const auto& shown = std::get<account::QrCode>(code);
  auto login = std::make_unique<account::LoginSession>(
      shown.key, account::LoginSession::Options{platform::path_from_utf8(data_folder_), proxy_address, trust_});

  std::lock_guard lock(mutex_);
  if (stopped_ || generating_ != generating || generating->requested()) throw std::runtime_error(kCancelled);
  generating_.reset();
  login->start([channel = channel_](const account::LoginState& state) {
    channel->run(ScriptCall::if_defined("qrLoginState").json_arg(login_state_record(state)));
  });
  login_ = std::move(login);
  return Json{{"url", shown.url}};
}

bool SiteAccount::cancel_qr_login() {
  std::unique_ptr<account::LoginSession> running;
  std::shared_ptr<platform::StopRequest> generating;
  {
    std::lock_guard lock(mutex_);
    running = std::move(login_);
    generating = std::move(generating_);
  }
  if (generating) generating->request();
  const bool any = running != nullptr || generating != nullptr;
  running.reset();
  return any;
}

SiteAccount::Json SiteAccount::log_out() {
  account::QrLogin client(trust_);
  client.set_proxy(proxy());
  auto ended = account::log_out(client, platform::path_from_utf8(data_folder_));
  if (auto* failed = std::get_if<account::LoginError>(&ended)) return Json{{"ok", false}, {"msg", failed->message}};
  return Json{{"ok", true}, {"msg", ""}};
}

std::unique_ptr<account::SessionCopy> SiteAccount::session_for_download() {
  const std::filesystem::path folder = platform::path_from_utf8(data_folder_);
  auto loaded = account::load_session(folder);
  auto* session = std::get_if<account::StoredSession>(&loaded);
  if (session == nullptr) return nullptr;
  auto copy = account::SessionCopy::make(folder, *session, "download-" + std::to_string(++copies_made_));
  if (!copy || !is_usable(CookieSource{CookieMode::account, "", "", platform::path_to_utf8(copy->file())})) {
    return nullptr;
  }
  return copy;
}

void SiteAccount::check_session_later() {
  std::lock_guard lock(mutex_);
  if (stopped_ || checking_.exchange(true)) return;
  // The thread before has told its end through checking_, so this join does not wait.
  if (checker_.joinable()) checker_.join();
  checker_ = std::thread([this] {
    if (account().value("state", "") == "expired" && !stopping_.requested()) {
      channel_->run(ScriptCall::if_defined("setAccount").json_arg(Json{{"state", "expired"}}));
    }
    checking_ = false;
  });
}

std::shared_ptr<JobEvents> watch_session(std::shared_ptr<JobEvents> events, std::weak_ptr<SiteAccount> account) {
  return std::make_shared<SessionWatch>(std::move(events), std::move(account));
}

void SiteAccount::stop() {
  std::thread checker;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    checker = std::move(checker_);
  }
  stopping_.request();
  cancel_qr_login();
  if (checker.joinable()) checker.join();
}

}  // namespace velmo
