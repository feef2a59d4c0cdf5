// The quality choices and the login cookies with the real yt-dlp and ffmpeg: a
// manifest of several heights and codecs, a loopback site that serves its best
// representation only to a request carrying the login cookie, and the replica of the
// video site, whose own extractor says when better formats need a login.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "job_run.hpp"
#include "loopback_server.hpp"
#include "platform/process.hpp"
#include "site_replica.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kLoginCookie = "SESSDATA=ok";

Json settings_record(const std::string& quality, Json cookies = {{"mode", "none"}}) {
  Json record{{"cookies", {{"mode", "none"}, {"browser", "firefox"}, {"profile", ""}, {"file", ""}}},
              {"quality", quality}};
  for (const auto& [key, value] : cookies.items()) record["cookies"][key] = value;
  return record;
}

// "codec,height" of the file's video stream, as ffprobe names them.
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

// Runs one video job with `record` stored; the one file it left, or nothing.
std::optional<fs::path> download_with(const Json& record, const std::string& link, const fs::path& folder,
                                      std::vector<std::string>* notices = nullptr) {
  JobHarness harness;
  EXPECT_TRUE(harness.api().stored_settings().save(record)) << record.dump();
  JobRecord job = run_job(harness, link, false, folder.string());
  if (notices) *notices = harness.notices();
  auto entries = visible_entries(folder);
  EXPECT_EQ(entries.size(), 1u) << record.dump() << "\n" << (job.scripts.empty() ? "" : job.scripts.back());
  if (!job.ended || entries.size() != 1) return std::nullopt;
  EXPECT_TRUE(job.scripts.back().starts_with("addItem(")) << job.scripts.back();
  return folder / entries.front();
}

class Quality : public ::testing::Test {
 protected:
  TempFolder temp_;
  LoopbackServer server_{shared_media_folder(), {"--login-cookie", kLoginCookie}};
};

TEST_F(Quality, EachChoiceGetsItsHeightAndCodec) {
  struct Case {
    const char* quality;
    const char* manifest;
    const char* facts;       // codec and height of the file
    const char* resolution;  // what the probe found
    const char* extension;   // "" when either container is right
  };
  // yt-dlp ranks resolutions by the shorter side (later releases do it for "best" too).
  const Case cases[] = {
      {"best", "caps.mpd", "hevc,1440", "2560x1440", ".mkv"},  // the highest, whatever its codec
      {"1080", "caps.mpd", "h264,1080", "1920x1080", ""},      // avc1 preferred at the cap
      {"720", "caps.mpd", "h264,720", "1280x720", ""},
      {"480", "caps.mpd", "av1,480", "854x480", ""},  // no avc1 at or below: any codec
      // A portrait video: its 1080P is 1080 wide and 1920 high.
      {"best", "portrait.mpd", "h264,1920", "1080x1920", ".mkv"},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.quality) + " " + c.manifest;
    const fs::path folder = temp_ / name;
    std::vector<std::string> notices;
    auto file =
        download_with(settings_record(c.quality), server_.url(std::string("quality/") + c.manifest), folder, &notices);
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(video_facts(*file), c.facts) << name;
    if (*c.extension) {
      EXPECT_EQ(file->extension(), c.extension) << name;
    }
    // The probe asked for the same choice, so it names the resolution that was downloaded.
    ASSERT_FALSE(notices.empty()) << name;
    EXPECT_EQ(notices.front(), std::string("setNotice('resolution','") + c.resolution + "',1)") << name;
  }
}

TEST_F(Quality, WithoutCookiesTheSiteServesTheLowerQuality) {
  auto file = download_with(settings_record("compat"), server_.url("quality/plain.mpd"), temp_ / "plain");
  ASSERT_TRUE(file);
  EXPECT_EQ(video_facts(*file), "h264,360");
}

TEST_F(Quality, CookiesFileWithPercentInItsPathGetsTheLoginQuality) {
  const fs::path cookies = temp_ / "饼干 100%(id)s" / "cookies.txt";
  fs::create_directories(cookies.parent_path());
  std::ofstream(cookies) << "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tSESSDATA\tok\n";
  auto file = download_with(settings_record("compat", {{"mode", "file"}, {"file", cookies.string()}}),
                            server_.url("quality/plain.mpd"), temp_ / "with file");
  ASSERT_TRUE(file);
  EXPECT_EQ(video_facts(*file), "h264,1080");
}

// HOME for this test only: yt-dlp looks for the Firefox profile under it.
class HomeOverride {
 public:
  explicit HomeOverride(const fs::path& home) {
    if (const char* old = ::getenv("HOME")) old_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeOverride() {
    if (old_)
      ::setenv("HOME", old_->c_str(), 1);
    else
      ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(Quality, FirefoxProfileCookiesGetTheLoginQuality) {
  const fs::path home = temp_ / "home";
  const fs::path profile = home / ".mozilla" / "firefox" / "abcd.default-release";
  fs::create_directories(profile);
  std::ofstream(home / ".mozilla" / "firefox" / "profiles.ini")
      << "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd.default-release\nDefault=1\n";
  auto made = platform::run_captured(
      {python_program(), "-c",
       "import sqlite3, sys\n"
       "db = sqlite3.connect(sys.argv[1])\n"
       "db.execute('CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT \"\", "
       "name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, "
       "isSecure INTEGER, isHttpOnly INTEGER)')\n"
       "db.execute(\"INSERT INTO moz_cookies (name, value, host, path, expiry, isSecure, isHttpOnly) "
       "VALUES ('SESSDATA', 'ok', '127.0.0.1', '/', 4102444800, 0, 1)\")\n"
       "db.commit()\n",
       (profile / "cookies.sqlite").string()},
      std::chrono::seconds(30), 0);
  auto* run = std::get_if<platform::CapturedRun>(&made);
  ASSERT_TRUE(run && run->exit_status == 0);

  HomeOverride home_override(home);
  auto file = download_with(settings_record("1080", {{"mode", "browser"}, {"browser", "firefox"}}),
                            server_.url("quality/plain.mpd"), temp_ / "with firefox");
  ASSERT_TRUE(file);
  EXPECT_EQ(video_facts(*file), "h264,1080");
}

// Through the site's own extractor: without a login the lower format is downloaded and
// the job tells the page, once, the tool's line about the missing formats; with the
// site's cookie in a cookies.txt file the best format is downloaded and nothing is said.
TEST(SiteLogin, TheLoginHintComesWithoutCookiesAndTheBestFormatWithThem) {
  SiteReplica replica;
  TempFolder temp;
  const std::string cookie(replica::kLoginCookie);
  const fs::path cookies = temp / "cookies.txt";
  std::ofstream(cookies) << "# Netscape HTTP Cookie File\n.bilibili.com\tTRUE\t/\tFALSE\t0\t"
                         << cookie.substr(0, cookie.find('=')) << "\t" << cookie.substr(cookie.find('=') + 1) << "\n";
  const std::string link = watch_link(replica::kLoginOnly);

  std::vector<std::string> notices;
  auto plain = download_with(settings_record("compat"), link, temp / "plain", &notices);
  ASSERT_TRUE(plain);
  EXPECT_EQ(video_facts(*plain), "h264,240");
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], "setNotice('resolution','320x240',1)");
  // 2023.03.04: "… you have to login or become premium member …"; later releases:
  // "… you have to become a premium member …".
  EXPECT_TRUE(notices[1].starts_with("setNotice('login','[BiliBili] Format(s) 1080P 高清 are missing; you have to "))
      << notices[1];
  EXPECT_NE(notices[1].find(" premium member to download them."), std::string::npos) << notices[1];
  EXPECT_TRUE(notices[1].ends_with("',1)")) << notices[1];

  auto logged_in = download_with(settings_record("compat", {{"mode", "file"}, {"file", cookies.string()}}), link,
                                 temp / "logged in", &notices);
  ASSERT_TRUE(logged_in);
  EXPECT_EQ(video_facts(*logged_in), "h264,360");
  EXPECT_EQ(notices, std::vector<std::string>{"setNotice('resolution','640x360',1)"});
  EXPECT_EQ(replica.refused(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmo::e2e
