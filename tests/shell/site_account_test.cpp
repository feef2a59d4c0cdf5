// The account as the bridge runs it, against the loopback replica of the site: what
// the page hears of a QR code login, and that its polling ends with a cancel, a new
// code and the program's end, with no request to the site after.

#include "shell/site_account.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/recording_target.hpp"
#include "support/site_login_replica.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

using namespace std::chrono_literals;

class SiteAccountTest : public ::testing::Test {
 protected:
  // The members' initializers have run by now, so both pointers are set. Attaching here, before
  // any login starts, matters because the channel drops what is reported without a target.
  SiteAccountTest() { channel_->attach(target_); }

  // Each call makes a new account over the same data folder, settings file, channel and replica.
  std::unique_ptr<SiteAccount> make_account() {
    return std::make_unique<SiteAccount>(data_.path().string(), (data_ / "settings.json").string(), channel_,
                                         replica_.trust());
  }

  // Whether the replica's poll count stays put for a few of the shipped one-second intervals.
  bool polls_stay_at(std::size_t polls) {
    // 2.5 seconds span at least two polling intervals, so polling that was still alive would raise
    // the count.
    std::this_thread::sleep_for(2500ms);
    return replica_.polls() == polls;
  }

  bool eventually(const std::function<bool()>& condition) {
    // Gives up after about ten seconds (400 waits of 25 ms), then tests the condition a last time
    // for the answer.
    for (int i = 0; i < 400 && !condition(); ++i) std::this_thread::sleep_for(25ms);
    return condition();
  }

  // The accounts are local to the tests, so they are destroyed, and their polling ended, before
  // the replica, the folder and the channel they use.
  testing::SiteLoginReplica replica_;
  testing::TempFolder data_;
  std::shared_ptr<testing::RecordingTarget> target_ = std::make_shared<testing::RecordingTarget>();
  std::shared_ptr<ReportChannel> channel_ = std::make_shared<ReportChannel>();
};

TEST_F(SiteAccountTest, TheLoginsStatesReachThePageWithTheAccountButNoCookie) {
  // Each list in `plans` scripts the poll answers for one code. Here 'confirmed' must reach the
  // page as 'logged_in', and vip_status 1 as member true.
  replica_.set_control(R"({"plans": [["not_scanned", "scanned", "confirmed"]], "uname": "小明", "vip_status": 1})");
  auto account = make_account();
  const auto code = account->start_qr_login();
  EXPECT_TRUE(code.value("url", "").starts_with("https://account.bilibili.com/")) << code.dump();
  // The states are reported while the login polls on its own, so the test waits for the last one
  // before it compares the list.
  ASSERT_TRUE(target_->wait_until(
      [](const std::vector<std::string>& scripts) {
        return !scripts.empty() && scripts.back().find("logged_in") != std::string::npos;
      },
      20s));
  // Comparing whole scripts shows that each state is sent once, in order, with these four keys and
  // nothing else, so a cookie could not slip in.
  EXPECT_EQ(
      target_->scripts(),
      (std::vector<std::string>{
          "typeof "
          "qrLoginState==='function'&&qrLoginState({'stage':'not_scanned','name':'','member':false,'message':''})",
          "typeof qrLoginState==='function'&&qrLoginState({'stage':'scanned','name':'','member':false,'message':''})",
          "typeof "
          "qrLoginState==='function'&&qrLoginState({'stage':'logged_in','name':'小明','member':true,'message':''})"}));
  EXPECT_EQ(account->account(),
            (SiteAccount::Json{{"state", "logged_in"}, {"name", "小明"}, {"member", true}, {"checked", true}}));
}

TEST_F(SiteAccountTest, CancelEndsThePollingAndNoRequestFollows) {
  replica_.set_control(R"({"plans": [["not_scanned"]]})");
  auto account = make_account();
  account->start_qr_login();
  // Two polls show that the polling repeats, so there is something for the cancel to end.
  ASSERT_TRUE(eventually([&] { return replica_.polls() >= 2; }));
  EXPECT_TRUE(account->cancel_qr_login());
  // The count is taken after the cancel has returned, so even one late request would fail this.
  EXPECT_TRUE(polls_stay_at(replica_.polls()));
  // With no login left to end, a second cancel answers false.
  EXPECT_FALSE(account->cancel_qr_login());
}

TEST_F(SiteAccountTest, ANewCodeEndsTheOldOnesPollingSoThatNeverTwoPoll) {
  replica_.set_control(R"({"plans": [["not_scanned"], ["not_scanned"]]})");
  auto account = make_account();
  const auto first = account->start_qr_login();
  // The first code must already be polling, or the second would have nothing to replace.
  ASSERT_TRUE(eventually([&] { return replica_.polls() >= 1; }));
  const auto second = account->start_qr_login();
  EXPECT_NE(first, second);
  ASSERT_TRUE(eventually([&] { return replica_.polls() >= 4; }));
  // Ends the polling before the log is copied and searched.
  account->cancel_qr_login();
  // Every poll after the second code names the second key.
  const auto requests = replica_.requests();
  // Searching from the back finds the latest request for a code, which is the second one. The loop
  // below then covers only what was logged after it.
  const auto second_generate =
      std::find(requests.rbegin(), requests.rend(), "passport.bilibili.com /x/passport-login/web/qrcode/generate");
  // Takes everything after the first '=' in the address, which relies on the key being its last
  // parameter.
  const std::string second_key = second.value("url", "").substr(second.value("url", "").find('=') + 1);
  for (auto it = requests.rbegin(); it != second_generate; ++it) {
    if (it->find("qrcode/poll?") != std::string::npos) {
      EXPECT_NE(it->find("qrcode_key=" + second_key), std::string::npos) << *it;
    }
  }
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "overlap poll"), 0);
}

TEST_F(SiteAccountTest, TheProgramsEndStopsThePollingForGood) {
  replica_.set_control(R"({"plans": [["not_scanned"], ["not_scanned"]]})");
  auto account = make_account();
  account->start_qr_login();
  ASSERT_TRUE(eventually([&] { return replica_.polls() >= 1; }));
  account->stop();
  const std::size_t polls = replica_.polls();
  // A stop is final, unlike a cancel: a later login throws instead of starting.
  EXPECT_THROW(account->start_qr_login(), std::runtime_error);
  EXPECT_TRUE(polls_stay_at(polls));

  // The same by the destructor alone.
  auto other = make_account();
  other->start_qr_login();
  // The replica counts polls across accounts, so the second account has polled once the count
  // passes the first one's total.
  ASSERT_TRUE(eventually([&] { return replica_.polls() > polls; }));
  // Neither stop nor cancel is called here, so the destructor has to end the polling itself.
  other.reset();
  EXPECT_TRUE(polls_stay_at(replica_.polls()));
}

}  // namespace
}  // namespace velmo
