// The session the QR code login saves, handed to the real yt-dlp as its cookies file:
// the replica of the site serves the login-only format to it, and no longer once the
// session is logged out. No cookie reaches the page.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "account/login_session.hpp"
#include "account/qr_login.hpp"
#include "account/stored_session.hpp"
#include "job_run.hpp"
#include "platform/durable_file.hpp"
#include "platform/process.hpp"
#include "shell/bridge.hpp"
#include "site_replica.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

Json cookies_file_settings(const fs::path& file) {
  return Json{{"cookies", {{"mode", "file"}, {"browser", "firefox"}, {"profile", ""}, {"file", file.string()}}},
              {"quality", "compat"}};
}

// "codec,height" of the file's video stream.
std::string video_facts(const fs::path& file) {
  auto outcome = platform::run_captured({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "stream=codec_name,height", "-of", "csv=p=0", file.string()},
                                        std::chrono::seconds(30), 0);
  auto* run = std::get_if<platform::CapturedRun>(&outcome);
  if (run == nullptr) return "";
  std::string facts = run->out;
  while (!facts.empty() && (facts.back() == '\n' || facts.back() == '\r')) facts.pop_back();
  return facts;
}

struct Download {
  std::string facts;               // of the one file it left; "" when there was not one
  std::vector<std::string> calls;  // every page call and notice of the job
};

Download download_with_cookies_file(const fs::path& cookies, const fs::path& folder) {
  JobHarness harness;
  EXPECT_TRUE(harness.api().stored_settings().save(cookies_file_settings(cookies)));
  JobRecord job = run_job(harness, watch_link(replica::kLoginOnly), false, folder.string());
  Download download;
  download.calls = job.scripts;
  for (const auto& notice : harness.notices()) download.calls.push_back(notice);
  const auto entries = visible_entries(folder);
  EXPECT_EQ(entries.size(), 1u);
  if (job.ended && entries.size() == 1) download.facts = video_facts(folder / entries.front());
  return download;
}

TEST(SiteLoginByQrCode, TheSavedSessionGetsTheLoginFormatUntilItIsLoggedOut) {
  SiteReplica replica;
  TempFolder temp;
  const fs::path data = temp / "data";
  account::QrLogin client(replica.trust());
  auto code = client.generate();
  ASSERT_TRUE(std::holds_alternative<account::QrCode>(code)) << std::get<account::LoginError>(code).message;

  std::atomic<bool> logged_in{false};
  {
    account::LoginSession session(std::get<account::QrCode>(code).key,
                                  {data, "", replica.trust(), std::chrono::milliseconds(20)});
    session.start([&](const account::LoginState& state) {
      if (state.stage == account::LoginState::Stage::logged_in) logged_in = true;
    });
    for (int wait = 0; wait < 500 && !logged_in; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(logged_in);
  auto stored = account::load_session(data);
  ASSERT_TRUE(std::holds_alternative<account::StoredSession>(stored));
  const auto& session = std::get<account::StoredSession>(stored);

  const Download with_login = download_with_cookies_file(session.file, temp / "logged in");
  EXPECT_EQ(with_login.facts, "h264,360");
  // The secrets of the session (DedeUserID is the account's number, short enough to be in any text).
  for (const auto name : {account::kSessionCookie, account::kCsrfCookie}) {
    const auto value = account::cookie_value(session.cookies, name);
    ASSERT_TRUE(value && value->size() >= 16);
    for (const auto& call : with_login.calls) EXPECT_EQ(call.find(*value), std::string::npos) << call;
  }

  // A copy kept from before the logout is worth nothing after it: the site ended the session.
  const fs::path stale = temp / "stale.cookies";
  fs::copy_file(session.file, stale);
  auto ended = account::log_out(client, data);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ended));
  EXPECT_FALSE(fs::exists(session.file));
  EXPECT_TRUE(std::holds_alternative<account::LoginError>(account::load_session(data)));

  const Download after_logout = download_with_cookies_file(stale, temp / "logged out");
  EXPECT_EQ(after_logout.facts, "h264,240");
  EXPECT_EQ(replica.refused(), std::vector<std::string>{});
}

Json account_settings() {
  return Json{{"cookies", {{"mode", "account"}, {"browser", "firefox"}, {"profile", ""}, {"file", ""}}},
              {"quality", "compat"}};
}

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The one file a job left in `folder`, as "codec,height"; "" when there was not one.
std::string facts_of_only_file(const JobRecord& job, const fs::path& folder) {
  const auto entries = visible_entries(folder);
  EXPECT_EQ(entries.size(), 1u);
  return job.ended && entries.size() == 1 ? video_facts(folder / entries.front()) : "";
}

bool has_login_notice(const std::vector<std::string>& notices) {
  return std::any_of(notices.begin(), notices.end(),
                     [](const std::string& notice) { return notice.starts_with("setNotice('login',"); });
}

// The whole way a user goes: the account chosen in the settings, the QR code login
// through the bridge, downloads that carry its session, and the logout.
TEST(SiteLoginByQrCode, TheChosenAccountDownloadsWithItsSessionUntilLoggedOut) {
  SiteReplica replica;
  TempFolder temp;
  JobHarness harness(ytdlp_under_test(), std::chrono::seconds(120), "", replica.trust());
  Api& api = harness.api();
  ASSERT_TRUE(api.stored_settings().save(account_settings()));
  EXPECT_EQ(call_api(api, "getAccount", Json::array()), (Json{{"state", "none"}}));
  // What the program itself writes while it logs in and downloads.
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();

  const Json code = call_api(api, "startQrLogin", Json::array());
  EXPECT_TRUE(code.value("url", "").starts_with("https://account.bilibili.com/h5/account-h5/auth/scan-web?qrcode_key="))
      << code.dump();
  ASSERT_TRUE(harness.wait_for_account_call("'stage':'logged_in'", std::chrono::seconds(20)));
  const Json account = call_api(api, "getAccount", Json::array());
  EXPECT_EQ(account, (Json{{"state", "logged_in"}, {"name", "测试者"}, {"member", false}, {"checked", true}}));

  const fs::path session_file = account::session_file_in(harness.data_folder());
  EXPECT_EQ(fs::status(session_file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  auto stored = account::load_session(harness.data_folder());
  ASSERT_TRUE(std::holds_alternative<account::StoredSession>(stored));
  const auto cookies = std::get<account::StoredSession>(stored).cookies;
  const std::string kept = file_text(session_file);

  const fs::path with_login = temp / "logged in";
  JobRecord logged_in = run_job(harness, watch_link(replica::kLoginOnly), false, with_login.string());
  EXPECT_EQ(facts_of_only_file(logged_in, with_login), "h264,360");
  EXPECT_FALSE(has_login_notice(harness.notices()));
  // yt-dlp wrote its cookies back into its own copy, which went with the job; the kept file is as saved.
  EXPECT_EQ(file_text(session_file), kept);
  EXPECT_TRUE(platform::is_private_file_of_this_user(session_file));
  EXPECT_FALSE(fs::exists(session_file.parent_path() / "in-use" / "download-1.cookies"));

  // The session's secrets appear nowhere but in its own file.
  std::vector<std::string> shown = harness.scripts();
  for (const auto& list : {harness.notices(), harness.account_calls()})
    shown.insert(shown.end(), list.begin(), list.end());
  shown.push_back(code.dump());
  shown.push_back(account.dump());
  shown.push_back(file_text(harness.data_folder() / "settings.json"));
  shown.push_back(file_text(harness.data_folder() / "history.json"));
  shown.push_back(::testing::internal::GetCapturedStdout());
  shown.push_back(::testing::internal::GetCapturedStderr());
  for (const auto name : {account::kSessionCookie, account::kCsrfCookie}) {
    const auto value = account::cookie_value(cookies, name);
    ASSERT_TRUE(value && value->size() >= 16);
    for (const auto& text : shown) EXPECT_EQ(text.find(*value), std::string::npos) << text;
  }

  EXPECT_EQ(call_api(api, "logout", Json::array()), (Json{{"ok", true}, {"msg", ""}}));
  EXPECT_FALSE(fs::exists(session_file));
  const auto requests = replica.requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "passport.bilibili.com /login/exit/v2"), requests.end());
  EXPECT_EQ(call_api(api, "getAccount", Json::array()), (Json{{"state", "none"}}));
  const fs::path as_guest = temp / "logged out";
  JobRecord logged_out = run_job(harness, watch_link(replica::kLoginOnly), false, as_guest.string());
  EXPECT_EQ(facts_of_only_file(logged_out, as_guest), "h264,240");
  EXPECT_TRUE(has_login_notice(harness.notices()));
  EXPECT_EQ(replica.refused(), std::vector<std::string>{});
}

// A session the site has ended elsewhere: the download falls back to a guest's
// format, its login hint makes the program ask the site, and the page hears that the
// login has expired; the dead session is not kept.
TEST(SiteLoginByQrCode, ASessionTheSiteEndedIsFoundExpiredAfterTheDownload) {
  SiteReplica replica;
  TempFolder temp;
  JobHarness harness(ytdlp_under_test(), std::chrono::seconds(120), "", replica.trust());
  Api& api = harness.api();
  ASSERT_TRUE(api.stored_settings().save(account_settings()));
  call_api(api, "startQrLogin", Json::array());
  ASSERT_TRUE(harness.wait_for_account_call("'stage':'logged_in'", std::chrono::seconds(20)));
  auto stored = account::load_session(harness.data_folder());
  ASSERT_TRUE(std::holds_alternative<account::StoredSession>(stored));
  account::QrLogin elsewhere(replica.trust());
  ASSERT_TRUE(
      std::holds_alternative<std::monostate>(elsewhere.logout(std::get<account::StoredSession>(stored).cookies)));

  const fs::path folder = temp / "out";
  JobRecord job = run_job(harness, watch_link(replica::kLoginOnly), false, folder.string());
  EXPECT_EQ(facts_of_only_file(job, folder), "h264,240");
  EXPECT_TRUE(has_login_notice(harness.notices()));
  EXPECT_TRUE(harness.wait_for_account_call("setAccount({'state':'expired'})", std::chrono::seconds(20)));
  EXPECT_FALSE(fs::exists(account::session_file_in(harness.data_folder())));
  EXPECT_EQ(call_api(api, "getAccount", Json::array()), (Json{{"state", "none"}}));
}

}  // namespace
}  // namespace velmo::e2e
