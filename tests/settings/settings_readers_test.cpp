// The settings as the program's features see them: one reading at start shared by the
// page, the downloads and the network, repaired key by key and saved back whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "history_test_support.hpp"
#include "shell/bridge.hpp"
#include "support/recording_target.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using history::testing::read_bytes;
using history::testing::TempFolder;
using history::testing::write_bytes;

// Runs an Api against a temporary folder in which a shell script stands in for yt-dlp, so that a
// test can read back the arguments a download was started with. A test writes settings.json first
// and then calls start(), because the values in use are those found at that moment. It then speaks
// to the Api by method name, as the page does, and compares the answers, the file and the recorded
// arguments. The script, the history and the settings all live in the one folder, so a second
// start() finds what the first left.
class SettingsReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in tool that records its arguments: what a download was started with.
    fake_tool_ = folder_ / "yt-dlp";
    // Each run writes its arguments one per line to a file named after the script and its first
    // argument. The probe, called with --skip-download first, therefore has a record that runs
    // beginning with another argument do not overwrite. Only the probe is given a line of output
    // to read.
    std::ofstream(fake_tool_) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > \"$0.$1.args\"\n"
                                 "case \"$1\" in --skip-download) echo 'T|1|2';; esac\n";
    fs::permissions(fake_tool_, fs::perms::owner_all);
  }
  // The pointer is null if a test ends before start(), hence the check.
  void TearDown() override {
    if (api_) api_->cancel_all();
  }

  void start() {
    StartupSettings settings;
    settings.ytdlp = fake_tool_.string();
    settings.default_out = (folder_ / "out").string();
    settings.app_dir = folder_.path().string();
    settings.history_file = (folder_ / "history.json").string();
    settings.settings_file = settings_file().string();
    channel_->attach(target_);
    api_ = std::make_unique<Api>(settings, channel_, nullptr, std::chrono::seconds(120), [](MaintenanceSettings& m) {
      m.updater_available = false;
      m.ffmpeg_build = std::nullopt;
    });
  }

  fs::path settings_file() const { return folder_ / "settings.json"; }
  // Arguments are positional, so a single record has to be wrapped in an array of one.
  Json call(std::string_view method, Json args = Json::array()) { return call_api(*api_, method, args); }

  // The probe's arguments of a download of av1 started now.
  std::vector<std::string> probe_arguments() {
    const fs::path recorded = fake_tool_.string() + ".--skip-download.args";
    // A test may probe twice; without this the wait below could end at once on the earlier
    // download's arguments.
    fs::remove(recorded);
    EXPECT_EQ(call("download", Json::array({"av1", false, (folder_ / "out").string()}))["ok"], true);
    std::vector<std::string> lines;
    // The condition can run many times, so it reads the whole file anew each time.
    EXPECT_TRUE(target_->wait_until(
        [&](const std::vector<std::string>&) {
          std::ifstream in(recorded);
          lines.clear();
          for (std::string line; std::getline(in, line);) lines.push_back(line);
          // The script may still be writing when the file is read. The address comes last, so
          // seeing it as the last line shows that the list is complete.
          return !lines.empty() && lines.back() == "https://www.bilibili.com/video/av1";
        },
        std::chrono::seconds(20)));
    return lines;
  }

  // Gives "" for an option that is absent, and also for one that stands last with nothing behind
  // it. The bound i + 1 keeps the lookup inside the list and copes with an empty one.
  static std::string after(const std::vector<std::string>& arguments, const std::string& option) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
      if (arguments[i] == option) return arguments[i + 1];
    return "";
  }

  // Declared first and so destroyed last: the Api, which was given paths inside this folder, goes
  // before it.
  TempFolder folder_;
  fs::path fake_tool_;
  std::shared_ptr<testing::RecordingTarget> target_ = std::make_shared<testing::RecordingTarget>();
  std::shared_ptr<ReportChannel> channel_ = std::make_shared<ReportChannel>();
  std::unique_ptr<Api> api_;
};

TEST_F(SettingsReadersTest, AnUnreadableKeyIsNamedAndTheNextSaveKeepsTheUsersOtherValues) {
  write_bytes(settings_file(), R"({"quality": 1080, "proxy": "http://127.0.0.1:9", "concurrentDownloads": "2",)"
                               R"( "autoUpdate": false, "extras": {"cover": "file"}, "theme": {"accent": "紫"}})");
  start();
  const Json shown = call("getSettings");
  EXPECT_EQ(shown["quality"], "compat");
  EXPECT_EQ(shown["concurrentDownloads"], 3);
  EXPECT_EQ(shown["proxy"], "http://127.0.0.1:9");
  EXPECT_EQ(shown["extras"]["cover"], "file");
  const Json described = call("getSettingsSchema");
  // Two bare strings make a JSON array, so the order of the names is compared too.
  EXPECT_EQ(described["reset"], (Json{"quality", "concurrentDownloads"}));
  EXPECT_EQ(described["keptAside"], "");
  EXPECT_EQ(described["names"]["quality"], "画质");

  // What the page sends back after the user picks another quality.
  Json from_page = shown;
  from_page["quality"] = "best";
  ASSERT_EQ(call("saveSettings", Json::array({from_page})), true);
  const Json stored = Json::parse(read_bytes(settings_file()));
  EXPECT_EQ(stored["quality"], "best");
  EXPECT_EQ(stored["proxy"], "http://127.0.0.1:9");
  EXPECT_EQ(stored["autoUpdate"], false);
  // The page was shown the default 3 in place of the text "2" and sent it back, so the repair is
  // now in the file.
  EXPECT_EQ(stored["concurrentDownloads"], 3);
  EXPECT_EQ(stored["extras"]["cover"], "file");
  EXPECT_EQ(stored["theme"], (Json{{"accent", "紫"}}));
  EXPECT_EQ(call("getSettingsSchema")["reset"], Json::array());
}

// The rule: the file is read at start and after each save through the program; a
// change made behind its back counts from the next start.
TEST_F(SettingsReadersTest, ADownloadUsesTheStoresValuesNotTheFilesOfTheMoment) {
  write_bytes(settings_file(), R"({"proxy": "http://127.0.0.1:9", "quality": "720"})");
  start();
  write_bytes(settings_file(), R"({"proxy": "http://127.0.0.1:8", "quality": "best"})");
  auto probe = probe_arguments();
  EXPECT_EQ(after(probe, "--proxy"), "http://127.0.0.1:9");
  EXPECT_EQ(call("getSettings")["quality"], "720");

  Json record = call("getSettings");
  record["proxy"] = "http://127.0.0.1:7";
  ASSERT_EQ(call("saveSettings", Json::array({record})), true);
  probe = probe_arguments();
  EXPECT_EQ(after(probe, "--proxy"), "http://127.0.0.1:7");
  // The record came from getSettings, so the save puts back the "720" read at start over the
  // "best" written behind the program's back.
  EXPECT_EQ(Json::parse(read_bytes(settings_file()))["quality"], "720");

  api_->cancel_all();
  // The first Api must be gone before the file changes, so that the value below can only come from
  // the new start.
  api_.reset();
  write_bytes(settings_file(), R"({"proxy": "http://127.0.0.1:6"})");
  start();
  EXPECT_EQ(after(probe_arguments(), "--proxy"), "http://127.0.0.1:6");
}

TEST_F(SettingsReadersTest, AFileThatDoesNotParseIsKeptAsideAndThePageToldWhere) {
  // Cut inside a key. The proxy before the cut is complete, yet it is not used either: the last
  // check finds no --proxy value.
  const std::string cut = R"({"proxy": "http://127.0.0.1:9", "quali)";
  write_bytes(settings_file(), cut);
  start();
  const Json described = call("getSettingsSchema");
  const fs::path aside = described["keptAside"].get<std::string>();
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(aside.parent_path(), folder_.path());
  EXPECT_EQ(read_bytes(aside), cut);
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_EQ(after(probe_arguments(), "--proxy"), "");
}

}  // namespace
}  // namespace velmo
