// The QR code login against the loopback replica of the site: the poll states, the
// session it saves, the account, the end of the session, and the polling loop's
// cancel and pacing.

#include "account/qr_login.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "account/login_session.hpp"
#include "account/stored_session.hpp"
#include "platform/durable_file.hpp"
#include "support/site_login_replica.hpp"
#include "support/temp_folder.hpp"

namespace velmo::account {
namespace {

using namespace std::chrono_literals;
using Stage = LoginState::Stage;

// Waits up to 20 s for `done`.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    // The deadline is looked at only after done() has failed, so the condition is tried at least
    // once even on a slow machine.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// What a session told, kept for the test's thread.
class StateLog {
 public:
  // The callback holds a bare pointer to the log, so the log must outlive the session; the tests
  // declare it first so that it is destroyed last.
  std::function<void(const LoginState&)> sink() {
    return [this](const LoginState& state) {
      std::lock_guard lock(mutex_);
      states_.push_back(state);
    };
  }
  // Returns a copy taken under the lock, so a test can walk through it while the session's thread
  // goes on adding states.
  std::vector<LoginState> states() const {
    std::lock_guard lock(mutex_);
    return states_;
  }
  std::vector<Stage> stages() const {
    std::vector<Stage> stages;
    for (const auto& state : states()) stages.push_back(state.stage);
    return stages;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LoginState> states_;
};

class QrLoginTest : public ::testing::Test {
 protected:
  // ADD_FAILURE marks the test as failed without leaving it, because gtest's ASSERT macros cannot
  // be used in a function that returns a value. The empty code lets the caller run on.
  QrCode generate() {
    auto made = client_.generate();
    if (auto* error = std::get_if<LoginError>(&made)) {
      ADD_FAILURE() << error->message;
      return {};
    }
    return std::get<QrCode>(made);
  }

  // The default of 50 ms keeps the tests quick; those about pacing pass an interval of their own.
  LoginSession::Options options(std::chrono::milliseconds interval = 50ms) {
    return {data_.path(), "", replica_.trust(), interval};
  }

  // Declared before client_, whose initializer calls replica_.trust(); members are built in order
  // of declaration.
  testing::SiteLoginReplica replica_;
  testing::TempFolder data_;
  QrLogin client_{replica_.trust()};
};

TEST_F(QrLoginTest, EachCodeHasAFreshKeyThatItsAddressCarries) {
  const QrCode first = generate();
  const QrCode second = generate();
  EXPECT_NE(first.key, second.key);
  EXPECT_NE(first.url.find(first.key), std::string::npos) << first.url;
}

TEST_F(QrLoginTest, ScanThenConfirmSavesThePrivateSessionAndNamesTheAccount) {
  replica_.set_control(R"({"uname": "扫码的人", "vip_status": 1})");
  const QrCode code = generate();
  StateLog log;
  {
    // The inner block ends the session's life before the log and the saved file are examined.
    LoginSession session(code.key, options());
    session.start(log.sink());
    // The two calls take separate copies, which is harmless because the log only grows: once it is
    // not empty, back() is valid.
    ASSERT_TRUE(eventually([&] { return !log.states().empty() && log.states().back().stage == Stage::logged_in; }));
  }
  // Each change once, though not scanned and scanned were each answered once or more.
  EXPECT_EQ(log.stages(), (std::vector<Stage>{Stage::not_scanned, Stage::scanned, Stage::logged_in}));
  EXPECT_EQ(log.states().back().name, "扫码的人");
  EXPECT_TRUE(log.states().back().member);

  auto stored = load_session(data_.path());
  // gtest evaluates the streamed text only when the assertion fails, so std::get<LoginError> does
  // not throw on a loaded session.
  ASSERT_TRUE(std::holds_alternative<StoredSession>(stored)) << std::get<LoginError>(stored).message;
  const auto& cookies = std::get<StoredSession>(stored).cookies;
  EXPECT_TRUE(platform::is_private_file_of_this_user(std::get<StoredSession>(stored).file));
  std::vector<std::string> names;
  for (const auto& cookie : cookies) {
    names.push_back(cookie.name);
    EXPECT_EQ(cookie.domain, ".bilibili.com");
    EXPECT_GT(cookie.expires, 0);
    // Nothing the page learns holds a cookie's value.
    for (const auto& state : log.states()) {
      // Searching for an empty string finds it at position 0, so a cookie saved without a value
      // would fail here as well.
      EXPECT_EQ(state.name.find(cookie.value), std::string::npos);
      EXPECT_EQ(state.message.find(cookie.value), std::string::npos);
    }
  }
  // Sorting makes the comparison independent of the order in the file; upper case sorts before
  // lower case, hence SESSDATA before bili_jct.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DedeUserID", "DedeUserID__ckMd5", "SESSDATA", "bili_jct", "sid"}));

  // Asks the site with the cookies read back from disk, which shows that the saved session works
  // and not merely that a file exists.
  auto account = client_.account(cookies);
  ASSERT_TRUE(std::holds_alternative<Account>(account));
  EXPECT_TRUE(std::get<Account>(account).logged_in);
  EXPECT_EQ(std::get<Account>(account).name, "扫码的人");
}

TEST_F(QrLoginTest, EachPollAnswerBecomesItsState) {
  struct Case {
    const char* plan;
    Stage stage;
    const char* message;
  };
  const Case cases[] = {
      {R"(["expired"])", Stage::expired, ""},
      {R"([{"code": 86999, "message": "风控校验失败"}])", Stage::failed, "风控校验失败"},
      {R"(["refused"])", Stage::failed, "请求被网站拒绝（412），请稍后再试"},
      {R"(["not_scanned", "expired"])", Stage::expired, ""},
  };
  // Joins the plans into one list, one per code. The loop below makes one code per case in the
  // same order, so an extra generate() would shift every later case to the wrong plan.
  std::string plans;
  for (const auto& c : cases) plans += (plans.empty() ? "" : ",") + std::string(c.plan);
  replica_.set_control(R"({"plans": [)" + plans + "]}");
  for (const auto& c : cases) {
    const QrCode code = generate();
    StateLog log;
    LoginSession session(code.key, options());
    session.start(log.sink());
    ASSERT_TRUE(eventually([&] {
      const auto states = log.states();
      // Waiting for a state other than not_scanned lets the last case pass through its first
      // answer and be judged on expired.
      return !states.empty() && states.back().stage != Stage::not_scanned;
    })) << c.plan;
    session.cancel();
    EXPECT_EQ(log.states().back().stage, c.stage) << c.plan;
    EXPECT_EQ(log.states().back().message, c.message) << c.plan;
  }
  // None of the endings above is a login, so no session file may have been written.
  EXPECT_FALSE(std::filesystem::exists(session_file_in(data_.path())));
  // A key the site never made.
  auto unknown = client_.poll("no-such-key");
  ASSERT_TRUE(std::holds_alternative<poll::Failed>(unknown));
  EXPECT_EQ(std::get<poll::Failed>(unknown).message, "请求错误");
}

TEST_F(QrLoginTest, LogoutEndsTheSessionAtTheSiteAndDeletesTheFile) {
  const QrCode code = generate();
  StateLog log;
  LoginSession session(code.key, options());
  session.start(log.sink());
  // Waits for the file rather than for a state, since the file is what the rest of the test works
  // on.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(session_file_in(data_.path())); }));
  session.cancel();
  // Kept in memory because log_out deletes the file, and the same cookies are needed to ask the
  // site about the session afterwards.
  const auto cookies = std::get<StoredSession>(load_session(data_.path())).cookies;

  auto ended = log_out(client_, data_.path());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ended)) << std::get<LoginError>(ended).message;
  EXPECT_FALSE(std::filesystem::exists(session_file_in(data_.path())));
  auto account = client_.account(cookies);
  ASSERT_TRUE(std::holds_alternative<Account>(account));
  // The old cookies no longer log in, so the session ended at the site and not only on this
  // machine.
  EXPECT_FALSE(std::get<Account>(account).logged_in);

  // The site refuses an ended session's logout; the file goes all the same.
  ASSERT_TRUE(save_session(data_.path(), cookies));
  auto refused = log_out(client_, data_.path());
  ASSERT_TRUE(std::holds_alternative<LoginError>(refused));
  EXPECT_EQ(std::get<LoginError>(refused).message, "csrf 校验失败");
  EXPECT_FALSE(std::filesystem::exists(session_file_in(data_.path())));
}

TEST_F(QrLoginTest, CancelCutsAPollInFlightAndNoneFollows) {
  // The answer is held for 30 s, longer than the 20 s limit of eventually, so the poll is still
  // open when cancel is called.
  replica_.set_control(R"({"plans": [[{"hold": 30}]]})");
  const QrCode code = generate();
  StateLog log;
  LoginSession session(code.key, options());
  session.start(log.sink());
  ASSERT_TRUE(eventually([&] { return replica_.polls() == 1; }));
  session.cancel();
  // The held answer is still to come: cancel did not wait for it.
  const auto requests = replica_.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "held poll"), 0);
  // 300 ms is six of the default 50 ms intervals, time enough for a further poll to show up.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(replica_.polls(), 1u);
  // The poll that was cut off must not be reported as a failure, or as any other state.
  EXPECT_TRUE(log.states().empty());
}

TEST_F(QrLoginTest, CancelBetweenPollsMakesNoFurtherRequest) {
  replica_.set_control(R"({"plans": [["not_scanned"]]})");
  const QrCode waiting = generate();
  StateLog log;
  LoginSession session(waiting.key, options(100ms));
  session.start(log.sink());
  // By the third poll the loop is repeating itself, so the cancel meets a running loop and not its
  // start.
  ASSERT_TRUE(eventually([&] { return replica_.polls() >= 3; }));
  session.cancel();
  const std::size_t polls = replica_.polls();
  // Four intervals of 100 ms pass, so a loop still alive would have raised the count.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(replica_.polls(), polls);
  // Several polls brought the same answer, yet the log has one entry, because an unchanged state
  // is not told again.
  EXPECT_EQ(log.stages(), std::vector<Stage>{Stage::not_scanned});
}

TEST_F(QrLoginTest, AnAnswerSlowerThanTheIntervalNeverOverlapsTheNextPoll) {
  replica_.set_control(R"({"plans": [[{"hold": 0.3}, {"hold": 0.3}, {"hold": 0.3}, "expired"]]})");
  const QrCode code = generate();
  StateLog log;
  // With a 10 ms interval and answers held for 300 ms, a loop on a fixed timer would start about
  // 30 polls during one answer.
  LoginSession session(code.key, options(10ms));
  session.start(log.sink());
  ASSERT_TRUE(eventually([&] { return !log.states().empty() && log.states().back().stage == Stage::expired; }));
  // Three held answers and the expired one make four; expired ends the loop, so there is no fifth.
  EXPECT_EQ(replica_.polls(), 4u);
  const auto requests = replica_.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "overlap poll"), 0);
}

TEST_F(QrLoginTest, ASlowAnswerDelaysThePollsAfterItInsteadOfBunchingThem) {
  replica_.set_control(R"({"plans": [[{"hold": 1.5}, "not_scanned"]]})");
  const QrCode code = generate();
  StateLog log;
  // The first answer takes 1.5 s, three intervals of 500 ms, so a loop that kept to its original
  // timetable would have polls to make up.
  LoginSession session(code.key, options(500ms));
  session.start(log.sink());
  ASSERT_TRUE(eventually([&] { return replica_.polls() >= 2; }));
  // Polls that caught up on the time lost would follow at once, well inside the interval.
  std::this_thread::sleep_for(150ms);
  // The second poll was noticed within about 20 ms, so this looks some 170 ms after it, well
  // before a third is due at 500 ms.
  EXPECT_EQ(replica_.polls(), 2u);
}

}  // namespace
}  // namespace velmo::account
