// The session the QR code login saves, handed to the real yt-dlp as its cookies file:
// the replica of the site serves the login-only format to it, and no longer once the
// session is logged out. No cookie reaches the page.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "account/login_session.hpp"
#include "account/qr_login.hpp"
#include "account/stored_session.hpp"
#include "job_run.hpp"
#include "platform/process.hpp"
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

}  // namespace
}  // namespace velmo::e2e
