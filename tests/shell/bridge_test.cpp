/*
 * Drives the page's operations by name through call_api with JSON argument lists and checks the
 * answers, the refusals and the side effects. The fixture gives each test a fresh folder, an Api
 * whose download tool is a small shell script, and recorders standing in for the page and the
 * desktop. An answer or a BridgeError comes back on the calling thread, while a started job
 * reports later as JavaScript calls collected by the shared recording target. Tests that start
 * jobs therefore wait on that target before they compare anything. Files written in the test
 * folder show what reached the disk and the child process.
 */
#include "shell/bridge.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <tuple>

#include "engine/download_options.hpp"
#include "settings/settings_store.hpp"
#include "support/recording_target.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Answers with fixed paths and logs the start folder or opened path of each call, so a test can
// check both the answer and what the desktop was asked. An empty log shows that an operation never
// got as far as the desktop.
struct RecordingDesktop : Desktop {
  std::string choose_folder(const std::string& start) override {
    chosen_from.push_back(start);
    return "/picked";
  }
  std::string choose_file(const std::string& start) override {
    files_chosen_from.push_back(start);
    return "/picked/cookies.txt";
  }
  void open_path(const std::string& path) override { opened.push_back(path); }
  std::vector<std::string> chosen_from, files_chosen_from, opened;
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test programs running side by side out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("velmo_bridge_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an aborted run could otherwise bring an old
    // history or settings file into this test.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // A stand-in tool: the probe finds a title; the download prints nothing and ends.
    fake_tool_ = root_ / "yt-dlp";
    // The script writes its arguments, one per line, to a file named after itself and its first
    // argument, so the probe (--skip-download) and the video download (-f) leave separate records
    // that arguments_of can read. The probe's line T|1|2 comes back in reports as title T,
    // duration 1 and resolution 2. The stream is a temporary, closed at the end of this statement,
    // so the script is complete before a job runs it.
    std::ofstream(fake_tool_) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > \"$0.$1.args\"\n"
                                 "case \"$1\" in --skip-download) echo 'T|1|2';; esac\n";
    // A newly written file has no execute permission, and without it the script could not be
    // started as a program.
    fs::permissions(fake_tool_, fs::perms::owner_all);
    StartupSettings settings;
    settings.ytdlp = fake_tool_.string();
    settings.default_out = (root_ / "default out").string();
    settings.app_dir = root_.string();
    settings.history_file = (root_ / "history.json").string();
    settings.settings_file = (root_ / "settings.json").string();
    // The target is attached before the Api exists, so a report can't be sent while nobody is
    // recording.
    channel_->attach(target_);
    // No updater and no ffmpeg build: the tool operations answer without the network.
    api_ = std::make_unique<Api>(settings, channel_, desktop_, std::chrono::seconds(120), [](MaintenanceSettings& m) {
      m.updater_available = false;
      m.ffmpeg_build = std::nullopt;
    });
  }
  // Jobs a test left running still write into the folder.
  void TearDown() override {
    api_->cancel_all();
    fs::remove_all(root_);
  }

  // Takes the same route by name as the page. A BridgeError passes through to the caller, which is
  // why refusals are tested with EXPECT_THROW or rejection.
  Json call(std::string_view method, Json args) { return call_api(*api_, method, args); }

  // The phase the job announced once its command was built.
  std::string phase_of_started_job() {
    // Stays empty if no job announces its command in time; the expectation then fails and the
    // caller gets an empty string.
    std::string phase;
    EXPECT_TRUE(target_->wait_until(
        [&](const std::vector<std::string>& scripts) {
          // The whole list is searched without stopping, so with several jobs the latest
          // announcement wins.
          for (const auto& s : scripts) {
            if (s.find("正在调用 yt-dlp 下载") != std::string::npos) phase = s;
          }
          return !phase.empty();
        },
        std::chrono::seconds(20)));
    return phase;
  }

  // Members are destroyed in reverse order, so api_, declared last, goes before the fixture lets
  // go of the desktop, channel and target it was given.
  fs::path root_, fake_tool_;
  std::shared_ptr<testing::RecordingTarget> target_ = std::make_shared<testing::RecordingTarget>();
  std::shared_ptr<ReportChannel> channel_ = std::make_shared<ReportChannel>();
  std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
  std::unique_ptr<Api> api_;
};

TEST_F(BridgeTest, RefusedInputIsRepeatedExactlyAndTheFolderExistsAlready) {
  // The padding and the unmatched quotes must come back untouched in the message, so this shows
  // that the raw input is repeated and not a trimmed form.
  const std::string input = "  \"not an id' ";
  const std::string folder = (root_ / "new" / "nested").string();
  // The folder is trimmed, including the ideographic space U+3000, and is created before the
  // identifier is judged. That is why it exists below although the call was refused.
  EXPECT_EQ(call("download", Json::array({input, false, "  " + folder + "\u3000"})),
            (Json{{"ok", false}, {"msg", "无法识别的视频标识: " + input}}));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(target_->scripts().empty());
}

TEST_F(BridgeTest, DownloadChoosingPartsTakesTheSameArgumentsAsDownload) {
  const std::string input = "  \"not an id' ";
  EXPECT_EQ(call("downloadChoosingParts", Json::array({input, false, root_.string()})),
            (Json{{"ok", false}, {"msg", "无法识别的视频标识: " + input}}));
  // Wrong arguments throw, unlike an unrecognised identifier, which is an ordinary answer with ok
  // false. Here the folder is missing; in the next call a number stands where text belongs.
  EXPECT_THROW(call("downloadChoosingParts", Json::array({"av1", false})), BridgeError);
  EXPECT_THROW(call("downloadChoosingParts", Json::array({1, false, ""})), BridgeError);
  EXPECT_TRUE(target_->scripts().empty());
}

TEST_F(BridgeTest, NulBytesNeverReachAPathOrAChildArgument) {
  const std::string cut = (root_ / "cut").string();
  // The explicit length keeps the NUL and the text after it, which a plain literal would lose.
  // Code that handed this to a C path function would create the folder named by the part before
  // the NUL, hence the check that it does not exist.
  EXPECT_THROW(call("download", Json::array({"av1", false, cut + std::string("\0tail", 5)})), BridgeError);
  EXPECT_FALSE(fs::exists(cut));
  // A link is refused as an unknown identifier instead of throwing, and the message repeats it
  // with its NUL bytes.
  const std::string link = std::string("https://h/v\0--exec", 19);
  EXPECT_EQ(call("download", Json::array({link, false, root_.string()})),
            (Json{{"ok", false}, {"msg", "无法识别的视频标识: " + link}}));
  EXPECT_THROW(call("openFolder", Json::array({cut + std::string("\0x", 2)})), BridgeError);
  EXPECT_FALSE(fs::exists(cut));
  // The part before the NUL names a file that really exists, so a path cut short there would be
  // opened and recorded. openFile ignores the request without an error, whereas openFolder above
  // throws.
  std::ofstream(root_ / "f") << "x";
  call("openFile", Json::array({(root_ / "f").string() + std::string("\0x", 2)}));
  EXPECT_TRUE(desktop_->opened.empty());
  EXPECT_TRUE(target_->scripts().empty());
}

TEST_F(BridgeTest, BlankFolderMeansTheDefaultFolderWhichIsCreated) {
  // A space, a tab and a space count as blank. The identifier is refused, yet the default folder
  // has been created by then.
  EXPECT_EQ(call("download", Json::array({"x", false, " \t "}))["ok"], false);
  EXPECT_TRUE(fs::is_directory(root_ / "default out"));
}

TEST_F(BridgeTest, AFolderThatCannotBeCreatedFailsTheCall) {
  // A regular file stands where a parent folder is needed, so creating the subfolder fails
  // whatever the user's permissions are. The call throws before a job starts, even though av1 is a
  // valid identifier.
  std::ofstream(root_ / "file") << "x";
  EXPECT_THROW(call("download", Json::array({"av1", false, (root_ / "file" / "sub").string()})), BridgeError);
  EXPECT_TRUE(target_->scripts().empty());
}

TEST_F(BridgeTest, StartedJobReportsFromItsOwnThread) {
  EXPECT_EQ(call("download", Json::array({"av1", false, root_.string()})),
            (Json{{"ok", true}, {"msg", "started"}, {"id", 1}}));
  EXPECT_EQ(phase_of_started_job(),
            "setProgress(5,'⬇ 下载视频…','正在调用 yt-dlp 下载','','',1,"
            "{'stage':'downloading','title':'T','duration':1,'resolution':'2'})");
  // The third report has arrived by now, so the two before it can be read without another wait.
  auto scripts = target_->scripts();
  ASSERT_GE(scripts.size(), 3u);
  // The job number follows the five display arguments, and the state object comes last. The state
  // grows from the bare stage here to the title, duration and resolution once the probe has
  // answered.
  EXPECT_EQ(scripts[0], "setProgress(2,'🔍 正在解析视频信息…','调用 yt-dlp 获取元数据','','',1,{'stage':'probing'})");
  EXPECT_EQ(scripts[1],
            "setProgress(5,'📺 已找到: T','时长 1s · 清晰度 2','','',1,"
            "{'stage':'found','title':'T','duration':1,'resolution':'2'})");
}

// A report without its state, the last argument of setProgress; other calls as they are.
std::string without_state(const std::string& script) {
  // The search runs from the end because the state is the last argument. For example,
  // setProgress(2,'a','b','','',1,{'stage':'probing'}) becomes setProgress(2,'a','b','','',1).
  const auto state = script.rfind(",{'stage':");
  if (!script.starts_with("setProgress(") || state == std::string::npos) return script;
  return script.substr(0, state) + ")";
}

// Waits until `jobs` items were added and no job runs any more.
bool all_ended(testing::RecordingTarget& target, Api& api, std::size_t jobs) {
  // Counts over everything the target has recorded, whichever Api sent it, and needs exactly
  // `jobs` items; a surplus runs into the timeout and gives false.
  bool items = target.wait_until(
      [&](const std::vector<std::string>& scripts) {
        return static_cast<std::size_t>(std::count_if(scripts.begin(), scripts.end(), [](const std::string& s) {
                 return s.starts_with("addItem(");
               })) == jobs;
      },
      std::chrono::seconds(20));
  // An item can be announced while its job still counts as running, so the count is polled as
  // well, for at most 2000 times 10 ms, or 20 seconds.
  for (int i = 0; i < 2000 && api.running_jobs() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return items && api.running_jobs() == 0;
}

TEST_F(BridgeTest, JobsAreNumberedFromOneAndEveryCallCarriesItsJobsNumber) {
  EXPECT_EQ(call("download", Json::array({"av1", false, root_.string()}))["id"], 1);
  EXPECT_EQ(call("download", Json::array({"av2", true, root_.string()}))["id"], 2);
  // The refused call gets no id and adds no item, so two jobs are awaited below although three
  // calls were made.
  EXPECT_EQ(call("download", Json::array({"not an id", true, root_.string()})),
            (Json{{"ok", false}, {"msg", "无法识别的视频标识: not an id"}}));
  ASSERT_TRUE(all_ended(*target_, *api_, 2));
  // Keyed by the digit of the job number, which is enough for the two jobs here; a number of two
  // digits would need real parsing.
  std::map<char, std::vector<std::string>> by_job;
  std::vector<std::string> notices;
  for (const auto& written : target_->scripts()) {
    const std::string script = without_state(written);
    // With the state removed, the job number is the last argument of each call, whichever function
    // it names.
    ASSERT_TRUE(script.ends_with(",1)") || script.ends_with(",2)")) << script;
    if (script.starts_with("typeof setNotice")) {
      notices.push_back(script);
      continue;
    }
    // The digit sits just before the closing bracket. Dropping the last three characters, such as
    // ",1)", and closing the call again leaves text that can be compared between jobs:
    // setProgress(2,'a','b','','',1) is filed under '1' as setProgress(2,'a','b','','').
    by_job[script[script.size() - 2]].push_back(script.substr(0, script.size() - 3) + ")");
  }
  // Only the video job tells the resolution it gets.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].starts_with("typeof setNotice==='function'&&setNotice('resolution','")) << notices[0];
  EXPECT_TRUE(notices[0].ends_with("',1)")) << notices[0];
  ASSERT_EQ(by_job.size(), 2u);
  for (const auto& [job, scripts] : by_job) {
    // Two jobs may interleave in the recorded list, but within one job the order is fixed: probing
    // first, the command third and the finished item sixth.
    ASSERT_EQ(scripts.size(), 6u) << job;
    EXPECT_EQ(scripts[0], "setProgress(2,'🔍 正在解析视频信息…','调用 yt-dlp 获取元数据','','')");
    EXPECT_EQ(scripts[2], job == '1' ? "setProgress(5,'⬇ 下载视频…','正在调用 yt-dlp 下载','','')"
                                     : "setProgress(5,'🎵 下载音频…','正在调用 yt-dlp 下载','','')");
    EXPECT_TRUE(scripts[5].starts_with("addItem({'file': ")) << scripts[5];
  }
  // Each run counts from 1 again.
  Api second(api_->settings(), channel_, desktop_);
  EXPECT_EQ(call_api(second, "download", Json::array({"av3", false, root_.string()}))["id"], 1);
  // The expected count is 3 because the shared target still holds the first two items. The wait
  // also lets this job end before its Api goes out of scope, and TearDown cancels the jobs of api_
  // alone.
  EXPECT_TRUE(all_ended(*target_, second, 3));
}

TEST_F(BridgeTest, CancelOfAnUnknownOrEndedJobAnswersFalseAndDoesNothing) {
  // No job exists yet, so even 1 is unknown. Any JSON number is accepted as an id: 1.5 names no
  // job, and 1e300 fits no integer type, where a plain conversion would be undefined behaviour in
  // C++, so both must simply answer false.
  for (const Json& id : {Json(1), Json(0), Json(-1), Json(1.5), Json(1e300), Json(-0.0)}) {
    EXPECT_EQ(call("cancel", Json::array({id})), false) << id.dump();
  }
  // Text and null are refused as arguments, not answered with false, even when the text spells a
  // number.
  EXPECT_THROW(call("cancel", Json::array({"1"})), BridgeError);
  EXPECT_THROW(call("cancel", Json::array({nullptr})), BridgeError);
  EXPECT_THROW(call("cancel", Json::array()), BridgeError);
  EXPECT_THROW(call("cancel", Json::array({1, 2})), BridgeError);

  ASSERT_EQ(call("download", Json::array({"av1", false, root_.string()}))["id"], 1);
  ASSERT_TRUE(all_ended(*target_, *api_, 1));
  // Snapshots of the reports and of the number of folder entries, taken after the job has ended.
  // Equality afterwards shows that a late cancel neither tells the page anything nor adds or
  // removes files.
  const auto before = target_->scripts();
  const auto entries = std::distance(fs::directory_iterator(root_), fs::directory_iterator());
  EXPECT_EQ(call("cancel", Json::array({1})), false);
  // The page may send a whole number as a double; 1.0 names the same ended job as 1.
  EXPECT_EQ(call("cancel", Json::array({1.0})), false);
  EXPECT_FALSE(api_->jobs().cancel(2));
  api_->cancel_all();
  EXPECT_EQ(api_->running_jobs(), 0u);
  EXPECT_EQ(target_->scripts(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), entries);
}

TEST_F(BridgeTest, AudioIsTakenByItsTruthValue) {
  // Zero, empty text, null and also empty lists and objects count as false, although JavaScript
  // itself treats [] and {} as true. The text "0" and a list holding 0 count as true because they
  // are not empty.
  const std::pair<Json, bool> cases[] = {
      {false, false},   {0, false},   {0.0, false}, {"", false}, {Json::array(), false},   {Json::object(), false},
      {nullptr, false}, {true, true}, {1, true},    {"0", true}, {Json::array({0}), true}, {-0.5, true},
  };
  // One job at a time, so the n-th announced command belongs to the n-th case.
  std::size_t started = 0;
  for (const auto& [value, audio] : cases) {
    ASSERT_EQ(call("download", Json::array({"av1", value, root_.string()}))["ok"], true);
    ++started;
    std::vector<std::string> announced;
    bool seen = target_->wait_until(
        [&](const std::vector<std::string>& scripts) {
          // The predicate gets the complete list of reports each time it runs, so matches from an
          // earlier run must be cleared or they would be counted twice.
          announced.clear();
          for (const auto& s : scripts)
            if (s.find("正在调用 yt-dlp 下载") != std::string::npos) announced.push_back(s);
          return announced.size() == started;
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(seen) << value.dump();
    EXPECT_NE(announced.back().find(audio ? "'🎵 下载音频…'" : "'⬇ 下载视频…'"), std::string::npos) << value.dump();
  }
}

// What each operation takes, as its registration declares it (t text, b any value
// taken by its truth, n number, j any value, o text that may be left off), in the
// order the page's bridge object lists them.
const std::vector<std::pair<std::string, std::string>> kParameters = {
    {"download", "tbt"},
    {"cancel", "n"},
    {"downloadChoosingParts", "tbt"},
    {"downloadListItem", "tjbt"},
    {"getDefaultPath", ""},
    {"pickFolder", ""},
    {"openFolder", "o"},
    {"openFile", "t"},
    {"quit", ""},
    {"saveHistory", "j"},
    {"loadHistory", ""},
    {"getStorageStatus", ""},
    {"getHistoryPage", "jjt"},
    {"removeHistoryItem", "j"},
    {"clearHistory", ""},
    {"getTools", ""},
    {"updateTool", ""},
    {"installFfmpeg", ""},
    {"rollbackTool", ""},
    {"installToolFromFile", ""},
    {"getSettings", ""},
    {"saveSettings", "j"},
    {"getSettingsSchema", ""},
    {"pickCookieFile", ""},
    {"getAccount", ""},
    {"startQrLogin", ""},
    {"cancelQrLogin", ""},
    {"logout", ""},
    {"readLinks", "t"},
};

// Arguments of the kinds in `kinds`, every one of the right type.
Json well_typed(const std::string& kinds) {
  Json args = Json::array();
  // Empty text serves for t, b and o alike, since b accepts any value. For "tjbt" the result is
  // ["", [], "", ""], so a test can then spoil one argument and know that it is the only wrong
  // one.
  for (char kind : kinds) args.push_back(kind == 'n' ? Json(1) : kind == 'j' ? Json::array() : Json(""));
  return args;
}

// Turns either outcome into text. If a call that should be refused succeeds, the "answered" text
// with its result appears in the failed comparison. Exceptions other than BridgeError are not
// caught.
std::string rejection(Api& api, std::string_view method, const Json& args) {
  try {
    const Json answer = call_api(api, method, args);
    return "answered " + answer.dump();
  } catch (const BridgeError& error) {
    return error.what();
  }
}

TEST_F(BridgeTest, EveryOperationChecksItsArgumentsBeforeRunning) {
  std::vector<std::string> listed;
  for (const auto& [method, kinds] : kParameters) listed.push_back(method);
  // Compares the order as well as the names, so an operation added, removed or moved without
  // changing the table fails here, before the checks that depend on the table.
  ASSERT_EQ(api_method_names(), listed);

  for (const auto& [method, kinds] : kParameters) {
    SCOPED_TRACE(method);
    // Optional arguments are not counted: "tbt" requires 3 and "o" requires 0, so the check for
    // too few is skipped for openFolder.
    const std::size_t required = kinds.size() - static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), 'o'));
    EXPECT_EQ(rejection(*api_, method, Json::object()), method + ": 参数应为列表");
    Json too_many = well_typed(kinds);
    // One more than the optional arguments allow. The message gives the number received, so "o"
    // reports 2 and "tbt" reports 4.
    too_many.push_back("");
    EXPECT_EQ(rejection(*api_, method, too_many), method + ": 参数个数不对 (" + std::to_string(too_many.size()) + ")");
    if (required > 0) {
      Json too_few = well_typed(kinds);
      // Removes the last required argument. For "tbt" that is index 2, which leaves two arguments
      // and a message ending in (2).
      too_few.erase(required - 1);
      EXPECT_EQ(rejection(*api_, method, too_few), method + ": 参数个数不对 (" + std::to_string(required - 1) + ")");
    }
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      Json args = well_typed(kinds);
      // Positions in the message count from one. The kinds b and j take any value, so no wrong
      // type exists for them and the loop passes over them.
      const std::string position = method + ": 第 " + std::to_string(i + 1) + " 个参数应为";
      if (kinds[i] == 't' || kinds[i] == 'o') {
        args[i] = 1;
        EXPECT_EQ(rejection(*api_, method, args), position + "文本");
      } else if (kinds[i] == 'n') {
        args[i] = "1";
        EXPECT_EQ(rejection(*api_, method, args), position + "数字");
      }
    }
  }
  // The first wrong argument is the one named.
  EXPECT_EQ(rejection(*api_, "download", Json::array({1, false, 2})), "download: 第 1 个参数应为文本");
  EXPECT_EQ(rejection(*api_, "_worker", Json::array()), "未知的操作: _worker");
  EXPECT_EQ(rejection(*api_, "constructor", Json::array()), "未知的操作: constructor");
  EXPECT_EQ(rejection(*api_, "nope", Json::array()), "未知的操作: nope");
  // The form of the argument list is checked before the name is looked up, so even an unknown
  // operation gets the message about the list.
  EXPECT_EQ(rejection(*api_, "nope", Json::object()), "nope: 参数应为列表");
  // Refused calls run nothing.
  EXPECT_TRUE(target_->scripts().empty());
  EXPECT_TRUE(desktop_->chosen_from.empty());
  EXPECT_TRUE(desktop_->files_chosen_from.empty());
  EXPECT_TRUE(desktop_->opened.empty());
  // download and openFolder create this folder when given blank text, so its absence shows that
  // neither ran.
  EXPECT_FALSE(fs::exists(root_ / "default out"));
}

TEST_F(BridgeTest, EveryOperationAnswersInTheShapeThePageKnows) {
  const std::string no_own_copy = "此平台暂不支持 Velmo 自带的 yt-dlp";
  // The cases run in this order on one Api, starting from an empty history and unsaved settings,
  // and several answers depend on that.
  const std::vector<std::tuple<std::string, Json, Json>> answers = {
      {"download", Json::array({"x", 1, ""}), {{"ok", false}, {"msg", "无法识别的视频标识: x"}}},
      {"cancel", Json::array({7}), false},
      {"downloadChoosingParts", Json::array({"x", 1, ""}), {{"ok", false}, {"msg", "无法识别的视频标识: x"}}},
      {"downloadListItem", Json::array({"x", 2, 1, ""}), {{"ok", false}, {"msg", "无法识别的视频标识: x"}}},
      {"getDefaultPath", Json::array(), (root_ / "default out").string()},
      {"pickFolder", Json::array(), "/picked"},
      {"openFolder", Json::array(), nullptr},
      {"openFile", Json::array({""}), nullptr},
      {"saveHistory", Json::array({Json::array()}), nullptr},
      {"loadHistory", Json::array(), Json::array()},
      {"getStorageStatus", Json::array(), {{"writable", true}, {"folder", root_.string()}}},
      {"getHistoryPage", Json::array({0, 10, ""}), {{"total", 0}, {"matching", 0}, {"items", Json::array()}}},
      {"removeHistoryItem", Json::array({1}), {{"removed", false}, {"total", 0}}},
      {"clearHistory", Json::array(), nullptr},
      {"getTools", Json::array(), nullptr},
      {"updateTool", Json::array(), {{"ok", true}, {"msg", "started"}}},
      {"installFfmpeg", Json::array(), {{"ok", false}, {"msg", "此系统的 ffmpeg 请用系统的软件包安装"}}},
      {"rollbackTool", Json::array(), {{"ok", false}, {"msg", no_own_copy}}},
      {"installToolFromFile", Json::array(), {{"ok", false}, {"msg", no_own_copy}}},
      {"getSettings", Json::array(),
       [] {
         // The added members must follow the defaults in this order, because ordered_json compares
         // objects with their key order.
         Json record = settings::default_settings();
         record["concurrentDownloads"] = 3;
         record["extras"] = settings::default_extras();
         return record;
       }()},
      {"saveSettings", Json::array({"best"}), false},
      {"getSettingsSchema", Json::array(),
       [] {
         Json described = settings::describe_settings();
         described["reset"] = Json::array();
         described["keptAside"] = "";
         return described;
       }()},
      {"pickCookieFile", Json::array(), "/picked/cookies.txt"},
      {"getAccount", Json::array(), {{"state", "none"}}},
      {"cancelQrLogin", Json::array(), false},
      {"logout", Json::array(), {{"ok", true}, {"msg", ""}}},
      {"readLinks", Json::array({"看 av170001 BV1"}),
       Json::array({{{"text", "av170001"},
                     {"link", "https://www.bilibili.com/video/av170001"},
                     {"kind", "video"},
                     {"name", "视频"},
                     {"chosen", ""}},
                    {{"text", "BV1"}, {"refused", "无法识别的视频标识: BV1"}}})},
  };
  std::vector<std::string> answered;
  for (const auto& [method, args, answer] : answers) {
    EXPECT_EQ(call(method, args), answer) << method;
    // Collecting the names lets the comparison at the end catch an operation that has no case in
    // this test.
    answered.push_back(method);
  }
  answered.emplace_back("quit");  // its refusal without a handler is below
  // No code without the site: the refusal is the page's rejected promise. A proxy that
  // refuses every connection keeps the site out of reach on every system.
  ASSERT_TRUE(call("saveSettings", Json::array({{{"proxy", "http://127.0.0.1:1"}}})).get<bool>());
  EXPECT_EQ(rejection(*api_, "startQrLogin", Json::array()), "网络不可用，请检查网络连接后重试");
  answered.emplace_back("startQrLogin");
  std::vector<std::string> names = api_method_names();
  std::sort(names.begin(), names.end());
  std::sort(answered.begin(), answered.end());
  EXPECT_EQ(answered, names);
  // The update started above has ended once the check after it is told.
  EXPECT_TRUE(target_->wait_until(
      [](const std::vector<std::string>& scripts) {
        return std::any_of(scripts.begin(), scripts.end(),
                           [](const std::string& s) { return s.find("setTools(") != std::string::npos; });
      },
      std::chrono::seconds(20)));
}

TEST_F(BridgeTest, FolderActionsGoThroughTheDesktop) {
  EXPECT_EQ(call("getDefaultPath", Json::array()), (root_ / "default out").string());
  EXPECT_EQ(call("pickFolder", Json::array()), "/picked");
  // The dialog opens at the default folder even though that folder does not exist yet.
  EXPECT_EQ(desktop_->chosen_from, (std::vector<std::string>{(root_ / "default out").string()}));
  EXPECT_FALSE(fs::exists(root_ / "default out"));  // choosing never creates it

  EXPECT_EQ(call("openFolder", Json::array()), Json());
  // An ideographic space and a normal space are blank text, so this opens the default folder, just
  // like the call without an argument.
  EXPECT_EQ(call("openFolder", Json::array({"\u3000 "})), Json());
  const std::string other = (root_ / "other").string();
  call("openFolder", Json::array({" " + other + " "}));
  EXPECT_TRUE(fs::is_directory(other));

  // File paths, unlike folders, are not trimmed: the spaces belong to this name, and trimming them
  // would miss the file. The empty and the missing path are ignored, so openFile adds a single
  // entry to the list.
  std::ofstream(root_ / " spaced ") << "x";
  call("openFile", Json::array({""}));
  call("openFile", Json::array({(root_ / "missing").string()}));
  call("openFile", Json::array({(root_ / " spaced ").string()}));
  EXPECT_EQ(desktop_->opened,
            (std::vector<std::string>{(root_ / "default out").string(), (root_ / "default out").string(), other,
                                      (root_ / " spaced ").string()}));
}

TEST_F(BridgeTest, HistoryRoundTripsThroughTheFile) {
  EXPECT_EQ(call("loadHistory", Json::array()), Json::array());
  // The unknown member and the text outside ASCII must survive, as the page gets back exactly the
  // items it saved.
  Json items = Json::array({{{"file", "中文.mp4"}, {"size", "1.0 MB"}, {"extra", 1.5}}});
  EXPECT_EQ(call("saveHistory", Json::array({items})), Json());
  EXPECT_EQ(call("loadHistory", Json::array()), items);
  EXPECT_EQ(call("getStorageStatus", Json::array()), (Json{{"writable", true}, {"folder", root_.string()}}));
  EXPECT_TRUE(target_->scripts().empty());
}

// A history file that cannot be replaced (here a folder stands in its place, which
// stops root too) is told to the page once, however often the page saves.
TEST_F(BridgeTest, AFailedSaveIsToldToThePageOnce) {
  fs::create_directory(root_ / "history.json");
  const Json items = Json::array({{{"file", "a.mp4"}}});
  EXPECT_EQ(call("saveHistory", Json::array({items})), Json());
  EXPECT_EQ(call("saveHistory", Json::array({items})), Json());
  // Both saves answered null, so this one report is how the page learns of the failure. It names
  // the folder, not the file.
  EXPECT_EQ(target_->scripts(),
            (std::vector<std::string>{"showStorageProblem(" + js_text_literal(root_.string()) + ")"}));
  EXPECT_EQ(call("getStorageStatus", Json::array()), (Json{{"writable", false}, {"folder", root_.string()}}));
  EXPECT_THROW(call("getStorageStatus", Json::array({1})), BridgeError);
}

TEST_F(BridgeTest, QuitCallsTheProgramsHandlerOnceAndRefusesWithoutOne) {
  EXPECT_EQ(rejection(*api_, "quit", Json::array()), "此功能暂不可用");
  int asked = 0;
  api_->on_quit([&asked] { ++asked; });
  // The argument check comes before the handler, so a malformed call cannot close the program.
  EXPECT_THROW(call("quit", Json::array({1})), BridgeError);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(call("quit", Json::array()), Json());
  EXPECT_EQ(asked, 1);
}

// The arguments the stand-in tool last got for the run starting with `first`.
std::vector<std::string> arguments_of(const fs::path& tool, const std::string& first) {
  // A run that has not happened leaves no file; reading then fails at once and the result is
  // empty, which lets callers poll with this function.
  std::ifstream in(tool.string() + "." + first + ".args");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(BridgeTest, SavedSettingsReachTheNextDownload) {
  const Json defaults = call("getSettings", Json::array());
  EXPECT_EQ(defaults["quality"], "compat");
  EXPECT_EQ(defaults["cookies"]["mode"], "none");
  // Reading the settings answers with defaults and writes nothing; the file appears with a save.
  EXPECT_FALSE(fs::exists(root_ / "settings.json"));

  Json record = defaults;
  record["quality"] = "720";
  record["cookies"]["mode"] = "file";
  // The path holds a space and text in the form of a yt-dlp output template, to show that it
  // reaches the tool as one unchanged argument.
  record["cookies"]["file"] = "/home/u/100%(id)s cookies.txt";
  EXPECT_EQ(call("saveSettings", Json::array({record})), true);
  EXPECT_EQ(call("getSettings", Json::array()), record);

  ASSERT_EQ(call("download", Json::array({"av1", false, root_.string()}))["ok"], true);
  phase_of_started_job();
  // The phase is announced once the command is built, but the script writes its file later, so the
  // file itself has to be awaited. More than three lines are needed for the comparison of the
  // tail.
  ASSERT_TRUE(
      target_->wait_until([&](const std::vector<std::string>&) { return arguments_of(fake_tool_, "-f").size() > 3; },
                          std::chrono::seconds(20)));
  const auto probe = arguments_of(fake_tool_, "--skip-download");
  const auto video = arguments_of(fake_tool_, "-f");
  // Both the probe and the download must end with the cookie option and then the link, as a video
  // that needs cookies needs them for both.
  const std::vector<std::string> tail{"--cookies", "/home/u/100%(id)s cookies.txt",
                                      "https://www.bilibili.com/video/av1"};
  ASSERT_GE(probe.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(probe.end() - 3, probe.end()), tail);
  ASSERT_GE(video.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(video.end() - 3, video.end()), tail);
  // Element 0 is the -f that names the record file, so the format chosen by quality 720 is element
  // 1.
  EXPECT_EQ(video[1], std::string(quality_choice(Quality::up_to_720).format));
  EXPECT_TRUE(target_->wait_until(
      [](const std::vector<std::string>& scripts) {
        return std::find(scripts.begin(), scripts.end(),
                         "typeof setNotice==='function'&&setNotice('resolution','2',1)") != scripts.end();
      },
      std::chrono::seconds(20)));
}

TEST_F(BridgeTest, RefusedSettingsAnswerFalseAndLeaveTheFile) {
  Json record = call("getSettings", Json::array());
  record["quality"] = "best";
  ASSERT_EQ(call("saveSettings", Json::array({record})), true);
  const std::string before = [&] {
    std::ifstream in(root_ / "settings.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  Json bad = record;
  // A record that is well formed but holds an unsupported browser answers false, as does a value
  // that is no record at all. A missing argument throws instead.
  bad["cookies"]["mode"] = "browser";
  bad["cookies"]["browser"] = "safari";
  EXPECT_EQ(call("saveSettings", Json::array({bad})), false);
  EXPECT_EQ(call("saveSettings", Json::array({"best"})), false);
  EXPECT_THROW(call("saveSettings", Json::array()), BridgeError);
  std::ifstream in(root_ / "settings.json");
  // The bytes of the file must be unchanged, and the next read must still give the accepted
  // record, so a refusal alters neither the disk nor the settings in use.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  EXPECT_EQ(call("getSettings", Json::array()), record);
}

TEST_F(BridgeTest, CookieFileIsChosenThroughTheDesktop) {
  EXPECT_EQ(call("pickCookieFile", Json::array()), "/picked/cookies.txt");
  // The file chooser was asked once; it is logged apart from the folder chooser, so using the
  // wrong dialog would show here.
  EXPECT_EQ(desktop_->files_chosen_from.size(), 1u);
  EXPECT_THROW(call("pickCookieFile", Json::array({"x"})), BridgeError);
}

}  // namespace
}  // namespace velmo
