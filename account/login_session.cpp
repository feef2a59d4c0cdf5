/*
 * Drives one QR login on a background thread: run() polls, turns each answer into a LoginState and
 * calls on_state_ when it differs from the last one told. Cancelling has two halves, stop_ to cut
 * a request in flight and cancelled_ under mutex_ to end the wait between polls; cancel() sets
 * both before it joins the thread. A confirmed code goes through logged_in(), where a failed save
 * ends the login as failed.
 */
#include "account/login_session.hpp"

#include "account/stored_session.hpp"

namespace velmo::account {
namespace {

constexpr const char* kNotSaved = "无法保存登录状态，请检查数据文件夹后重试";

bool is_final(LoginState::Stage stage) {
  return stage == LoginState::Stage::expired || stage == LoginState::Stage::logged_in ||
         stage == LoginState::Stage::failed;
}

}  // namespace

LoginSession::LoginSession(std::string key, Options options)
    : key_(std::move(key)), options_(std::move(options)), client_(options_.trust) {
  client_.set_proxy(options_.proxy);
}

LoginSession::~LoginSession() { cancel(); }

void LoginSession::start(std::function<void(const LoginState&)> on_state) {
  if (thread_.joinable() || stop_.requested()) return;
  on_state_ = std::move(on_state);
  thread_ = std::thread([this] { run(); });
}

void LoginSession::cancel() {
  {
    // Set under the mutex: otherwise the change could fall between wait's check and its going to
    // sleep, and the notification would be lost.
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  stop_.request();
  woken_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool LoginSession::wait(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  return !woken_.wait_until(lock, until, [this] { return cancelled_; });
}

LoginState LoginSession::logged_in(const std::vector<Cookie>& cookies) {
  if (!save_session(options_.data_folder, cookies)) return {LoginState::Stage::failed, {}, false, kNotSaved};
  LoginState state{LoginState::Stage::logged_in, {}, false, {}};
  // The session is saved whatever nav answers; the name is then only missing.
  if (auto account = client_.account(cookies, &stop_); auto* known = std::get_if<Account>(&account)) {
    state.name = known->name;
    state.member = known->member;
  }
  return state;
}

void LoginSession::run() {
  std::optional<LoginState> told;
  // One poll at a time: each waits for the answer of the one before. A slow answer
  // delays the next poll instead of making the ones after it catch up.
  while (!stop_.requested()) {
    // Taken before the poll: at 1000 ms, an answer after 300 ms leaves 700 ms to wait, one after
    // 1500 ms leaves nothing.
    const auto next = std::chrono::steady_clock::now() + options_.interval;
    PollState polled = client_.poll(key_, &stop_);
    // A stopped request comes back as poll::Failed, which must not be told as a failed login.
    if (stop_.requested()) return;
    LoginState state;
    if (std::holds_alternative<poll::Scanned>(polled)) {
      state.stage = LoginState::Stage::scanned;
    } else if (std::holds_alternative<poll::Expired>(polled)) {
      state.stage = LoginState::Stage::expired;
    } else if (auto* failed = std::get_if<poll::Failed>(&polled)) {
      state = {LoginState::Stage::failed, {}, false, std::move(failed->message)};
    } else if (auto* done = std::get_if<poll::LoggedIn>(&polled)) {
      state = logged_in(done->cookies);
      if (stop_.requested()) return;
    }
    if (!told || *told != state) {
      on_state_(state);
      told = state;
    }
    if (is_final(state.stage) || !wait(next)) return;
  }
}

}  // namespace velmo::account
