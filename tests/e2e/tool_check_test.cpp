// The tool check and yt-dlp's update with stand-in tools written as scripts, and with
// the real Debian yt-dlp and ffmpeg (which cannot reach the network here).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "shell/api.hpp"
#include "support/recording_target.hpp"
#include "support/temp_folder.hpp"
#include "tools/tool_check.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Returns the path of a runnable shell script, replacing an earlier one of that name. The stream
// is a temporary, closed at the end of its statement: a file still open for writing could not be
// executed ("Text file busy").
std::string write_script(const fs::path& folder, const std::string& name, const std::string& body) {
  fs::create_directories(folder);
  const fs::path path = folder / name;
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

// Counts in whole UTC days, so month ends and leap years come out right: on 2024-03-02, two days
// ago is "2024.02.29".
std::string date_days_ago(int days) {
  auto day = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) -
                                         std::chrono::days(days));
  char text[16];
  std::snprintf(text, sizeof text, "%04d.%02u.%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

// Turns "2024.02.29" into "2024-02-29", the form the records use for the release date. Every dot
// is replaced, so callers pass the date without a suffix such as ".123456".
std::string dashed(std::string dotted) {
  std::replace(dotted.begin(), dotted.end(), '.', '-');
  return dotted;
}

// Running: neither gone nor a zombie waiting for its new parent to reap it.
bool running(int pid) {
  // For a process that is gone the file does not open, the text stays empty and the answer is
  // false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The line reads "<pid> (<command>) <state> ...", and the command may itself hold spaces and
  // brackets. Searching from the end finds the right one: in "42 (a) b) S 1" the state letter S is
  // two characters after the last bracket.
  auto end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

// The target is attached before a ToolCheck is built on the channel, so the recorded scripts begin
// with its first report and tests can count them from index 0.
struct Checked {
  std::shared_ptr<testing::RecordingTarget> target = std::make_shared<testing::RecordingTarget>();
  std::shared_ptr<ReportChannel> channel = std::make_shared<ReportChannel>();
  Checked() { channel->attach(target); }
};

const std::string kFfmpegBody = "echo 'ffmpeg version 6.1.1 Copyright (c) 2000-2023 the FFmpeg developers'";

TEST(ToolCheck, RecordsForStandInTools) {
  testing::TempFolder folder;
  // Both dates are taken from the clock, so the expected ages of 400 and 3 days hold whenever the
  // test runs.
  const std::string old_version = date_days_ago(400), new_version = date_days_ago(3);
  const std::string ffmpeg = write_script(folder / "ff", "ffmpeg", kFfmpegBody);
  struct Case {
    const char* name;
    std::string ytdlp_body;  // empty: no tool at all
    // The fields that differ by case; path, source and previous are added in the loop.
    Json ytdlp;
  };
  // A version with a suffix after the date is kept whole, while the release date comes from its
  // date part. A text that is no date is still a version, with no release date and a null age. For
  // a crash the error joins the exit code and the last of the two stderr lines.
  const Case cases[] = {
      {"old",
       "echo " + old_version,
       {{"version", old_version}, {"released", dashed(old_version)}, {"ageDays", 400}, {"error", ""}}},
      {"new",
       "echo " + new_version + ".123456",
       {{"version", new_version + ".123456"}, {"released", dashed(new_version)}, {"ageDays", 3}, {"error", ""}}},
      {"not a date",
       "echo 'yt-dlp custom 7'",
       {{"version", "yt-dlp custom 7"}, {"released", ""}, {"ageDays", nullptr}, {"error", ""}}},
      {"crashing",
       "echo 'Traceback' >&2; echo 'SyntaxError: bad' >&2; exit 1",
       {{"version", ""}, {"released", ""}, {"ageDays", nullptr}, {"error", "退出码 1: SyntaxError: bad"}}},
      {"missing",
       "",
       {{"version", ""},
        {"released", ""},
        {"ageDays", nullptr},
        {"error", "无法启动 " + (folder / "case" / "yt-dlp").string() + ": No such file or directory"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case: otherwise "missing" would find the script left by the case before it.
    fs::remove_all(folder / "case");
    fs::create_directories(folder / "case");
    std::string ytdlp = (folder / "case" / "yt-dlp").string();
    if (!c.ytdlp_body.empty()) write_script(folder / "case", "yt-dlp", c.ytdlp_body);
    Checked checked;
    ToolCheck check(ToolCheckSettings{ytdlp, ffmpeg, std::nullopt}, checked.channel);
    EXPECT_TRUE(check.latest().is_null());
    Json record = check.run_check();
    Json expected_ytdlp = Json{{"path", ytdlp}};
    // An ordered_json compares its keys in order too, so the updates must add them in the order of
    // the record: path, the case's fields, then source and previous.
    expected_ytdlp.update(c.ytdlp);
    // Without a copy of Velmo's own, the yt-dlp found at start is the one in use.
    expected_ytdlp.update(Json{{"source", "system"}, {"previous", ""}});
    EXPECT_EQ(record["ytdlp"], expected_ytdlp);
    EXPECT_EQ(
        record["ffmpeg"],
        (Json{{"path", ffmpeg}, {"version", "6.1.1"}, {"error", ""}, {"source", "system"}, {"installable", false}}));
    EXPECT_EQ(check.latest(), record);
    // One check sends one report. ASSERT stops here when there is none, since the next line reads
    // the first element.
    ASSERT_EQ(checked.target->scripts().size(), 1u);
    EXPECT_TRUE(checked.target->scripts()[0].starts_with("typeof setTools==='function'&&setTools({'ytdlp':"));
  }
}

TEST(ToolCheck, FfmpegIsTheOneHandedOverElseTheOneOnPathElseVelmosCopy) {
  testing::TempFolder folder;
  const std::string ytdlp = write_script(folder / "y", "yt-dlp", "echo 2023.03.04");
  const std::string handed = write_script(folder / "handed", "ffmpeg", kFfmpegBody);
  const std::string on_path = write_script(folder / "path2", "ffmpeg", "echo 'ffmpeg version 4.4 Copyright'");
  const std::string managed = write_script(folder / "copy", "ffmpeg", "echo 'ffmpeg version N-118000-g1234abcd'");
  const std::string broken = write_script(folder / "broken", "ffmpeg", "exit 3");
  // No path1 folder is ever created, so the search has to get past a missing folder to reach
  // path2. The shorter list below names just that missing folder and so finds nothing.
  const std::string path_variable = (folder / "path1").string() + ":" + (folder / "path2").string();
  const std::string empty_path = (folder / "path1").string();
  // Has no "installable" on purpose: with no ffmpeg found, that depends on the case and is filled
  // in by the loop.
  const Json not_found{{"path", ""}, {"version", ""}, {"error", "找不到 ffmpeg"}, {"source", ""}};
  struct Case {
    const char* name;
    std::string ffmpeg;
    std::optional<std::string> path_variable;
    std::optional<std::string> copy;  // Velmo's copy, when it has one
    bool installable;                 // a build exists for this system
    Json expected;
    std::string in_use;  // what the jobs are handed
  };
  // The cases follow the order of preference. A program found on PATH is reported with its path,
  // yet the jobs are handed an empty string. The broken copy stays the one in use although it
  // exits with 3, but unlike a working copy it is marked installable.
  const Case cases[] = {
      {"handed over first",
       handed,
       path_variable,
       managed,
       true,
       {{"path", handed}, {"version", "6.1.1"}, {"error", ""}, {"source", "system"}, {"installable", false}},
       handed},
      {"then PATH, left to yt-dlp",
       "",
       path_variable,
       managed,
       true,
       {{"path", on_path}, {"version", "4.4"}, {"error", ""}, {"source", "system"}, {"installable", false}},
       ""},
      {"then Velmo's copy, handed to the jobs",
       "",
       empty_path,
       managed,
       true,
       {{"path", managed},
        {"version", "N-118000-g1234abcd"},
        {"error", ""},
        {"source", "managed"},
        {"installable", false}},
       managed},
      {"a copy that does not run may be installed again",
       "",
       std::nullopt,
       broken,
       true,
       {{"path", broken}, {"version", ""}, {"error", "退出码 3"}, {"source", "managed"}, {"installable", true}},
       broken},
      {"none, with a build to fetch", "", empty_path, std::nullopt, true, not_found, ""},
      {"none, without one", "", std::nullopt, std::nullopt, false, not_found, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Checked checked;
    ToolCheckSettings settings{ytdlp, c.ffmpeg, c.path_variable};
    // The callback holds its own copy of the value, so it does not depend on the loop's variable.
    settings.managed_ffmpeg = [copy = c.copy] { return copy; };
    settings.ffmpeg_installable = c.installable;
    ToolCheck check(settings, checked.channel);
    // Before the first check the jobs get what the check will find.
    EXPECT_EQ(check.ffmpeg_in_use(), c.in_use);
    Json expected = c.expected;
    // Added last, where the record has it, because key order counts in the comparison.
    if (!expected.contains("installable")) expected["installable"] = c.installable;
    EXPECT_EQ(check.run_check()["ffmpeg"], expected);
    EXPECT_EQ(check.ffmpeg_in_use(), c.in_use);
  }
}

// The script starts a background sleep, notes its pid and waits for it. Ending just the shell
// would leave that sleep running, which is what the last check looks for.
TEST(ToolCheck, AHangingToolIsEndedAtTheLimitWithWhatItStarted) {
  testing::TempFolder folder;
  const fs::path pid_file = folder / "sleeper.pid";
  const std::string ytdlp =
      write_script(folder.path(), "yt-dlp", "sleep 60 & echo $! > '" + pid_file.string() + "'; wait");
  Checked checked;
  // The limit is 1500 ms, and the message gives it in whole seconds, hence "1 秒" below.
  ToolCheck check(ToolCheckSettings{ytdlp, "", std::nullopt, 0, 1500ms}, checked.channel);
  auto started = std::chrono::steady_clock::now();
  Json record = check.run_check();
  // Generous for a slow machine, yet far below the 60 seconds the script would take if nothing
  // ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_EQ(record["ytdlp"]["error"], "命令超过 1 秒未结束，已终止: " + ytdlp);
  EXPECT_EQ(record["ytdlp"]["version"], "");
  int sleeper = 0;
  std::ifstream(pid_file) >> sleeper;
  // A pid of 0 means the script never wrote its file. There is no /proc/0, so without this stop
  // running() would say false and the test would pass for nothing.
  ASSERT_GT(sleeper, 0);
  // A killed process takes a moment to go.
  for (int i = 0; i < 250 && running(sleeper); ++i) std::this_thread::sleep_for(20ms);
  // The loop above gives it at most 250 waits of 20 ms, 5 seconds.
  EXPECT_FALSE(running(sleeper)) << "the tool's own child was left running";
}

// The first check gets 2023.03.04. Run with -U, the script replaces itself with one that prints
// yesterday's date, so the check after the update sees a new version at the same path. Its last
// progress line ends in CR LF, and the expected report holds neither character.
TEST(ToolCheck, ASelfUpdatingYtdlpStreamsItsLinesThenShowsTheNewVersion) {
  testing::TempFolder folder;
  const std::string new_version = date_days_ago(1);
  const fs::path tool = folder / "yt-dlp";
  // Like the real one: prints its progress, writes the new version beside itself and moves it over itself.
  write_script(folder.path(), "yt-dlp",
               "if [ \"$1\" = -U ]; then\n"
               "  echo 'Available version: stable@" +
                   new_version +
                   ", Current version: stable@2023.03.04'\n"
                   "  echo 'Updating to stable@" +
                   new_version +
                   " ...'\n"
                   "  printf '#!/bin/sh\\necho " +
                   new_version +
                   "\\n' > \"$0.new\" && chmod +x \"$0.new\" && mv \"$0.new\" \"$0\"\n"
                   "  printf 'Updated yt-dlp to stable@" +
                   new_version +
                   "\\r\\n'\n"
                   "  exit 0\n"
                   "fi\n"
                   "echo 2023.03.04");
  Checked checked;
  ToolCheck check(ToolCheckSettings{tool.string(), "", std::nullopt}, checked.channel);
  EXPECT_EQ(check.run_check()["ytdlp"]["version"], "2023.03.04");
  check.run_update();
  auto scripts = checked.target->scripts();
  // In order: the first check's setTools, three progress lines, toolUpdateEnd with exit code 0,
  // and the setTools of the check that follows the update.
  ASSERT_EQ(scripts.size(), 6u);
  EXPECT_EQ(scripts[1], "typeof toolUpdate==='function'&&toolUpdate('Available version: stable@" + new_version +
                            ", Current version: stable@2023.03.04')");
  EXPECT_EQ(scripts[2], "typeof toolUpdate==='function'&&toolUpdate('Updating to stable@" + new_version + " ...')");
  EXPECT_EQ(scripts[3], "typeof toolUpdate==='function'&&toolUpdate('Updated yt-dlp to stable@" + new_version + "')");
  EXPECT_EQ(scripts[4], "typeof toolUpdateEnd==='function'&&toolUpdateEnd(0,'')");
  EXPECT_NE(scripts[5].find("'version':'" + new_version + "'"), std::string::npos) << scripts[5];
  EXPECT_EQ(check.latest()["ytdlp"]["ageDays"], 1);
}

TEST(ToolCheck, AnUpdateThatHangsIsEndedAtItsLimit) {
  testing::TempFolder folder;
  // exec puts sleep in the place of the shell, so here the hanging process is the tool itself and
  // not a child of it.
  const std::string ytdlp = write_script(
      folder.path(), "yt-dlp", "if [ \"$1\" = -U ]; then echo 'Updating ...'; exec sleep 60; fi; echo 2023.03.04");
  Checked checked;
  // The check keeps a limit of 20 seconds and the update gets 1500 ms, so it is the update's own
  // limit that runs out.
  ToolCheck check(ToolCheckSettings{ytdlp, "", std::nullopt, 0, 20s, 1500ms}, checked.channel);
  check.run_update();
  auto scripts = checked.target->scripts();
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], "typeof toolUpdate==='function'&&toolUpdate('Updating ...')");
  // An update ended at its limit reports -1 with the message in place of an exit code. The tools
  // are still checked afterwards, and the untouched script gives its old version.
  EXPECT_EQ(scripts[1],
            "typeof toolUpdateEnd==='function'&&toolUpdateEnd(-1,'命令超过 1 秒未结束，已终止: " + ytdlp + "')");
  EXPECT_NE(scripts[2].find("'version':'2023.03.04'"), std::string::npos);
}

TEST(ToolCheck, TheRealDebianTools) {
  Checked checked;
  ToolCheck check(ToolCheckSettings{VELMO_E2E_YT_DLP, "", std::optional<std::string>("/usr/bin")}, checked.channel);
  Json record = check.run_check();
  const auto& y = record["ytdlp"];
  EXPECT_EQ(y["path"], VELMO_E2E_YT_DLP);
  // ASSERT, because the lines below take the version apart and an error would leave it empty.
  ASSERT_EQ(y["error"], "");
  const std::string version = y["version"];
  // The first ten characters are the date: "2023.03.04" gives "2023-03-04", whatever follows them.
  EXPECT_EQ(y["released"], dashed(version.substr(0, 10)));
  // Computed from today, since the age of an installed package grows by one each day.
  EXPECT_EQ(y["ageDays"], today_days() - *days_since_epoch(y["released"].get<std::string>()));
  EXPECT_EQ(record["ffmpeg"]["path"], "/usr/bin/ffmpeg");
  EXPECT_EQ(record["ffmpeg"]["error"], "");
  EXPECT_TRUE(record["ffmpeg"]["version"].get<std::string>().starts_with("5.")) << record["ffmpeg"];
}

// With no network the real yt-dlp answers -U with its own error; the check runs again after it.
TEST(ToolCheck, TheRealYtdlpUpdateEndsWithItsOwnError) {
  testing::TempFolder home;
  // An empty folder, so that a yt-dlp configuration of the user running the tests takes no part.
  setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  Checked checked;
  ToolCheck check(ToolCheckSettings{VELMO_E2E_YT_DLP, "", std::nullopt, 0, 20s, 120s}, checked.channel);
  check.run_update();
  auto scripts = checked.target->scripts();
  // At least one line of output, then toolUpdateEnd, then setTools.
  ASSERT_GE(scripts.size(), 3u);
  std::string all;
  // Joins all but the last two scripts: of five, those at 0, 1 and 2. Writing i + 2 on the left
  // avoids subtracting from an unsigned size.
  for (std::size_t i = 0; i + 2 < scripts.size(); ++i) all += scripts[i] + "\n";
  EXPECT_NE(all.find("ERROR: "), std::string::npos) << all;
  EXPECT_TRUE(scripts[scripts.size() - 2].starts_with("typeof toolUpdateEnd==='function'&&toolUpdateEnd("));
  // Any code but 0 will do; the test does not fix which one yt-dlp exits with.
  EXPECT_EQ(scripts[scripts.size() - 2].find("toolUpdateEnd(0,"), std::string::npos) << scripts[scripts.size() - 2];
  EXPECT_TRUE(scripts.back().starts_with("typeof setTools==='function'&&setTools("));
  EXPECT_FALSE(check.latest().is_null());
}

// The update replaces the program the downloads run: each waits for the other.
TEST(ToolCheck, UpdateAndDownloadsRefuseEachOther) {
  testing::TempFolder folder;
  // This file is the gate of the test. While it is absent, both a download and -U wait, looking
  // every 0.05 seconds; once it exists, a download exits with 1 and -U with 0. Asking for the
  // version never waits.
  const fs::path release = folder / "release";
  const std::string ytdlp = write_script(folder / "tools", "yt-dlp",
                                         "if [ \"$1\" = -U ]; then while [ ! -e '" + release.string() +
                                             "' ]; do sleep 0.05; done; exit 0; fi\n"
                                             "if [ \"$1\" = --version ]; then echo 2023.03.04; exit 0; fi\n"
                                             "while [ ! -e '" +
                                             release.string() + "' ]; do sleep 0.05; done; exit 1");
  StartupSettings settings;
  settings.ytdlp = ytdlp;
  settings.default_out = (folder / "out").string();
  settings.history_file = (folder / "history.json").string();
  auto target = std::make_shared<testing::RecordingTarget>();
  auto channel = std::make_shared<ReportChannel>();
  channel->attach(target);
  // yt-dlp's own update stands in for any: it can be held open as long as the test needs.
  Api api(settings, channel, nullptr, std::chrono::seconds(120),
          [](MaintenanceSettings& maintenance) { maintenance.updater_available = false; });

  // The gate is closed, so this download is surely still running when the update is asked for.
  ASSERT_TRUE(api.jobs().download("BV1xx411c7mD", false, "").ok);
  EXPECT_EQ(api.tools().update(), (StartAnswer{false, "有下载正在进行，请等全部下载结束后再更新 yt-dlp"}));
  std::ofstream(release) << "go";
  // The job ends with its failure report; then the update may start.
  ASSERT_TRUE(
      target->wait_until([](const auto& s) { return !s.empty() && s.back().find("❌") != std::string::npos; }, 30s));
  // Closes the gate again before the update starts, so that the update is held open for the
  // refusals below.
  fs::remove(release);
  StartAnswer started;
  // The failure report may arrive a little before the job counts as ended, so a refusal is retried
  // for up to 100 times 20 ms, 2 seconds. The last answer is kept for the message of the ASSERT.
  for (int i = 0; i < 100 && !(started = api.tools().update()).ok; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(started.ok) << started.msg;
  // With the update held open, a second update and a download are each refused, with different
  // messages.
  EXPECT_EQ(api.tools().update(), (StartAnswer{false, "yt-dlp 正在更新"}));
  EXPECT_EQ(api.jobs().download("BV1xx411c7mD", false, ""),
            (StartAnswer{false, "yt-dlp 正在更新，请等更新结束后再开始下载"}));
  std::ofstream(release) << "go";
  ASSERT_TRUE(target->wait_until(
      [](const auto& s) { return !s.empty() && s.back().find("setTools(") != std::string::npos; }, 30s));
  // Downloads may be let in again slightly after the last report, hence the retries. The gate is
  // open by now, so the script of a download started here does not wait.
  for (int i = 0; i < 100 && !api.jobs().download("BV1xx411c7mD", false, "").ok; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(api.tools().tools()["ytdlp"]["version"], "2023.03.04");
}

}  // namespace
}  // namespace velmo
