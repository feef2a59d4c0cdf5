// Velmo's own yt-dlp as the page drives it through the bridge: installed by the banner's
// button, used by the jobs and the check, rolled back, installed from picked files, and
// kept current by the daily automatic update; and Velmo's own ffmpeg, installed by its
// button or with yt-dlp by the banner's; against the release host replica, with yt-dlp
// releases signed by a test key and an ffmpeg build holding a copy of the real ffmpeg.

#include "shell/ytdlp_maintenance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "release_maker.hpp"
#include "shell/api.hpp"
#include "support/recording_target.hpp"
#include "support/release_host.hpp"
#include "support/temp_folder.hpp"
#include "zip_writer.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWait = 120s;

// Answers one file for every file dialog.
class PickingDesktop final : public Desktop {
 public:
  explicit PickingDesktop(std::string picked) : picked_(std::move(picked)) {}
  std::string choose_folder(const std::string&) override { return ""; }
  std::string choose_file(const std::string&) override { return picked_; }
  void open_path(const std::string&) override {}

 private:
  std::string picked_;
};

class YtdlpMaintenanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer_ = std::make_unique<testing::TestSigningKey>();
    releases_ = std::make_unique<testing::TempFolder>();
    ffmpeg_releases_ = std::make_unique<testing::TempFolder>();
    testing::ReleaseHost::Options options;
    options.ffmpeg_releases = ffmpeg_releases_->path();
    host_ = std::make_unique<testing::ReleaseHost>(releases_->path(), options);
  }
  static void TearDownTestSuite() {
    host_.reset();
    ffmpeg_releases_.reset();
    releases_.reset();
    signer_.reset();
  }

  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(releases_->path())) fs::remove_all(entry.path());
    // The yt-dlp found at start: an old one, as Debian's is.
    const fs::path system = folder_.path() / "bin" / "yt-dlp";
    fs::create_directories(system.parent_path());
    std::ofstream(system) << "#!/bin/sh\necho 2023.03.04\n";
    fs::permissions(system, fs::perms::owner_all);
    settings_.ytdlp = system.string();
    settings_.app_dir = (folder_.path() / "data").string();
    settings_.settings_file = (folder_.path() / "data" / "settings.json").string();
    settings_.history_file = (folder_.path() / "data" / "history.json").string();
    settings_.default_out = (folder_.path() / "out").string();
    channel_->attach(target_);
  }

  static void publish(const std::string& version) {
    const auto files = testing::signed_release(testing::zipapp_of_version(version), *signer_);
    testing::write_release(
        releases_->path(), version,
        {{"yt-dlp", files.asset}, {"SHA2-256SUMS", files.sums}, {"SHA2-256SUMS.sig", files.signature}});
  }

  // yt-dlp's FFmpeg build as this system would have it, holding the real ffmpeg.
  static platform::FfmpegBuild ffmpeg_build() {
    return {"ffmpeg-master-latest-linux64-gpl.zip", "ffmpeg-master-latest-linux64-gpl/bin/ffmpeg"};
  }
  static void publish_ffmpeg() {
    const auto build = ffmpeg_build();
    const std::string zip =
        testing::zip_archive({{build.program, testing::read_whole_file(VELMO_TEST_FFMPEG), 8, 0100755}});
    testing::write_release(
        ffmpeg_releases_->path(), "latest",
        {{build.asset, zip}, {"checksums.sha256", testing::sha256_hex(zip) + "  " + build.asset + "\n"}});
  }

  // `path_variable`: where the tool check looks for ffmpeg; nothing: the process's PATH.
  // `ffmpeg`: whether this system would fetch an ffmpeg of its own.
  std::unique_ptr<Api> api(std::shared_ptr<Desktop> desktop = nullptr,
                           std::optional<std::string> path_variable = std::nullopt, bool ffmpeg = false) {
    return std::make_unique<Api>(settings_, channel_, std::move(desktop), 120s, [=](MaintenanceSettings& m) {
      m.trust = host_->trust();
      m.key = &signer_->key();
      if (path_variable) m.check.path_variable = path_variable;
      m.ffmpeg_build = ffmpeg ? std::optional(ffmpeg_build()) : std::nullopt;
    });
  }

  // The scripts among `scripts` (by default all the page has been sent) that call `function`.
  static std::vector<std::string> calls_of(const std::string& function, const std::vector<std::string>& scripts) {
    std::vector<std::string> found;
    for (const auto& script : scripts)
      if (script.find("&&" + function + "(") != std::string::npos) found.push_back(script);
    return found;
  }
  std::vector<std::string> calls_of(const std::string& function) const {
    return calls_of(function, target_->scripts());
  }

  // Waits for the n-th setTools of the run and answers the tools record then.
  nlohmann::ordered_json wait_for_check(Api& api, std::size_t n) {
    EXPECT_TRUE(
        target_->wait_until([&](const auto& scripts) { return calls_of("setTools", scripts).size() >= n; }, kWait))
        << "setTools call " << n << "\n"
        << ::testing::PrintToString(calls_of("toolInstallEnd"));
    return api.tools().tools();
  }

  std::size_t release_requests() const { return host_->requests().size(); }

  testing::TempFolder folder_;
  StartupSettings settings_;
  std::shared_ptr<testing::RecordingTarget> target_ = std::make_shared<testing::RecordingTarget>();
  std::shared_ptr<ReportChannel> channel_ = std::make_shared<ReportChannel>();
  static std::unique_ptr<testing::TestSigningKey> signer_;
  static std::unique_ptr<testing::TempFolder> releases_;
  static std::unique_ptr<testing::TempFolder> ffmpeg_releases_;
  static std::unique_ptr<testing::ReleaseHost> host_;
};

std::unique_ptr<testing::TestSigningKey> YtdlpMaintenanceTest::signer_;
std::unique_ptr<testing::TempFolder> YtdlpMaintenanceTest::releases_;
std::unique_ptr<testing::TempFolder> YtdlpMaintenanceTest::ffmpeg_releases_;
std::unique_ptr<testing::ReleaseHost> YtdlpMaintenanceTest::host_;

TEST_F(YtdlpMaintenanceTest, TheButtonInstallsVelmosCopyWhichTheJobsThenRunAndRollbackGoesBack) {
  publish("2026.12.01");
  auto bridge = api();
  bridge->start_tool_check();
  auto record = wait_for_check(*bridge, 1);
  EXPECT_EQ(record["ytdlp"]["version"], "2023.03.04");
  EXPECT_EQ(record["ytdlp"]["source"], "system");
  // Without a copy of its own the automatic update leaves the choice to the user.
  EXPECT_EQ(release_requests(), 0u);

  EXPECT_EQ(bridge->tools().roll_back(), (StartAnswer{true, "started"}));
  ASSERT_TRUE(
      target_->wait_until([&](const auto& scripts) { return calls_of("toolInstallEnd", scripts).size() == 1; }, kWait));
  EXPECT_NE(calls_of("toolInstallEnd")[0].find("'status':'refused'"), std::string::npos)
      << calls_of("toolInstallEnd")[0];
  wait_for_check(*bridge, 2);

  StartAnswer installed;
  for (int i = 0; i < 200 && !(installed = bridge->tools().update()).ok; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(installed, (StartAnswer{true, "started"}));
  record = wait_for_check(*bridge, 3);
  EXPECT_EQ(record["ytdlp"]["version"], "2026.12.01");
  EXPECT_EQ(record["ytdlp"]["source"], "managed");
  EXPECT_EQ(record["ytdlp"]["previous"], "");
  const auto ends = calls_of("toolInstallEnd");
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_NE(ends[1].find("'status':'installed'"), std::string::npos) << ends[1];
  EXPECT_NE(ends[1].find("yt-dlp 已更新到 2026.12.01"), std::string::npos) << ends[1];
  EXPECT_FALSE(calls_of("toolInstallProgress").empty());
  // Pages that know only yt-dlp's own update hear of its end as a success.
  const auto old_ends = calls_of("toolUpdateEnd");
  ASSERT_FALSE(old_ends.empty());
  EXPECT_NE(old_ends.back().find("toolUpdateEnd(0,"), std::string::npos) << old_ends.back();

  // A new start runs the copy from the first moment, before its first check.
  MaintenanceSettings restart;
  restart.check = ToolCheckSettings{settings_.ytdlp, "", std::nullopt};
  restart.tools_folder = settings_.app_dir + "/yt-dlp";
  restart.settings_file = settings_.settings_file;
  const auto restarted = std::make_shared<YtdlpMaintenance>(restart, channel_, std::make_shared<UpdateGate>());
  const ToolCommand in_use = restarted->ytdlp_in_use();
  ASSERT_EQ(in_use.argv.size(), 2u);
  EXPECT_EQ(fs::path(in_use.argv[1]), fs::path(restart.tools_folder) / "versions" / "2026.12.01" / "__main__.py");

  publish("2026.12.02");
  StartAnswer updated;
  for (int i = 0; i < 200 && !(updated = bridge->tools().update()).ok; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(updated, (StartAnswer{true, "started"}));
  record = wait_for_check(*bridge, 4);
  EXPECT_EQ(record["ytdlp"]["version"], "2026.12.02");
  EXPECT_EQ(record["ytdlp"]["previous"], "2026.12.01");

  // The gate opens once the check after the install has been sent.
  StartAnswer rolled;
  for (int i = 0; i < 200 && !(rolled = bridge->tools().roll_back()).ok; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(rolled, (StartAnswer{true, "started"}));
  record = wait_for_check(*bridge, 5);
  EXPECT_EQ(record["ytdlp"]["version"], "2026.12.01");
  EXPECT_EQ(record["ytdlp"]["source"], "managed");
  EXPECT_EQ(record["ytdlp"]["previous"], "2026.12.02");
}

TEST_F(YtdlpMaintenanceTest, TheAutomaticUpdateKeepsVelmosCopyCurrentAtMostOnceADay) {
  publish("2026.12.01");
  {
    auto bridge = api();
    ASSERT_TRUE(bridge->tools().update().ok);
    ASSERT_EQ(wait_for_check(*bridge, 1)["ytdlp"]["version"], "2026.12.01");
  }
  publish("2026.12.02");

  // Turned off: the check runs, nothing is fetched.
  std::ofstream(settings_.settings_file) << R"({"autoUpdate": false})";
  std::size_t before = release_requests();
  auto off = api();
  off->start_tool_check();
  EXPECT_EQ(wait_for_check(*off, 2)["ytdlp"]["version"], "2026.12.01");
  EXPECT_EQ(release_requests(), before);

  // On (the default): the newer release is installed in the background, once.
  fs::remove(settings_.settings_file);
  auto on = api();
  on->start_tool_check();
  ASSERT_TRUE(target_->wait_until(
      [&](const auto& scripts) {
        const auto ends = calls_of("toolInstallEnd", scripts);
        return !ends.empty() && ends.back().find("'automatic':true") != std::string::npos;
      },
      kWait));
  EXPECT_EQ(wait_for_check(*on, 4)["ytdlp"]["version"], "2026.12.02");

  publish("2026.12.03");
  before = release_requests();
  auto again = api();
  again->start_tool_check();
  EXPECT_EQ(wait_for_check(*again, 5)["ytdlp"]["version"], "2026.12.02");
  EXPECT_EQ(release_requests(), before);
}

TEST_F(YtdlpMaintenanceTest, APickedReleaseNeedsItsChecksumsBesideIt) {
  const fs::path picked = folder_.path() / "picked" / "yt-dlp";
  fs::create_directories(picked.parent_path());
  const auto files = testing::signed_release(testing::zipapp_of_version("2026.12.01"), *signer_);
  testing::write_whole_file(picked, files.asset);
  auto bridge = api(std::make_shared<PickingDesktop>(picked.string()));
  EXPECT_EQ(bridge->tools().install_from_file(),
            (StartAnswer{false, "请把 SHA2-256SUMS 和 SHA2-256SUMS.sig 与所选文件放在同一个文件夹中"}));

  testing::write_whole_file(picked.parent_path() / "SHA2-256SUMS", files.sums);
  testing::write_whole_file(picked.parent_path() / "SHA2-256SUMS.sig", files.signature);
  EXPECT_EQ(bridge->tools().install_from_file(), (StartAnswer{true, "started"}));
  const auto record = wait_for_check(*bridge, 1);
  EXPECT_EQ(record["ytdlp"]["version"], "2026.12.01");
  EXPECT_EQ(record["ytdlp"]["source"], "managed");

  auto cancelled = api(std::make_shared<PickingDesktop>(""));
  EXPECT_EQ(cancelled->tools().install_from_file(), (StartAnswer{false, ""}));
}

TEST_F(YtdlpMaintenanceTest, TheBannersButtonWithNeitherToolLeavesBoth) {
  publish("2026.12.01");
  publish_ffmpeg();
  settings_.ytdlp = (folder_.path() / "nowhere" / "yt-dlp").string();
  // A PATH with python3 (for the zipapp) and no ffmpeg.
  const fs::path python_only = folder_.path() / "python-only";
  fs::create_directories(python_only);
  fs::create_symlink(testing::test_python(), python_only / "python3");
  auto bridge = api(nullptr, python_only.string(), true);
  bridge->start_tool_check();
  auto record = wait_for_check(*bridge, 1);
  EXPECT_EQ(record["ytdlp"]["version"], "");
  EXPECT_EQ(record["ffmpeg"]["source"], "");
  EXPECT_EQ(record["ffmpeg"]["installable"], true);

  StartAnswer started;
  for (int i = 0; i < 200 && !(started = bridge->tools().update()).ok; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(started, (StartAnswer{true, "started"}));
  // One check after each install.
  record = wait_for_check(*bridge, 3);
  EXPECT_EQ(record["ytdlp"]["version"], "2026.12.01");
  EXPECT_EQ(record["ytdlp"]["source"], "managed");
  EXPECT_EQ(record["ffmpeg"]["source"], "managed");
  EXPECT_EQ(record["ffmpeg"]["installable"], false);
  EXPECT_TRUE(
      fs::path(record["ffmpeg"]["path"].get<std::string>()).string().starts_with(settings_.app_dir + "/ffmpeg/copies/"))
      << record["ffmpeg"];
  const auto ends = calls_of("toolInstallEnd");
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_NE(ends[0].find("'status':'installed'"), std::string::npos) << ends[0];
  EXPECT_NE(ends[0].find("'tool':'ytdlp'"), std::string::npos) << ends[0];
  EXPECT_NE(ends[1].find("'status':'installed'"), std::string::npos) << ends[1];
  EXPECT_NE(ends[1].find("'tool':'ffmpeg'"), std::string::npos) << ends[1];
  const auto progress = calls_of("toolInstallProgress");
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(),
                          [](const std::string& s) { return s.find("'tool':'ffmpeg'") != std::string::npos; }));
  // Pages that know only yt-dlp's own update hear of yt-dlp's end only.
  EXPECT_EQ(calls_of("toolUpdateEnd").size(), 1u);
}

// The arguments the stand-in yt-dlp got for the run whose first argument is `first`.
std::vector<std::string> arguments_of(const fs::path& tool, const std::string& first) {
  std::ifstream in(tool.string() + "." + first + ".args");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(YtdlpMaintenanceTest, TheJobsAreHandedVelmosFfmpegOnlyWhileItIsTheOneInUse) {
  publish_ffmpeg();
  // A stand-in yt-dlp: it records each run's arguments, finds a title, and holds a
  // download until the test lets it end.
  const fs::path tool = settings_.ytdlp.program();
  const fs::path release = folder_.path() / "release";
  std::ofstream(tool) << "#!/bin/sh\n"
                         "case \"$1\" in --version) echo 2023.03.04; exit 0;; esac\n"
                         "printf '%s\\n' \"$@\" > \"$0.$1.args\"\n"
                         "case \"$1\" in --skip-download) echo 'T|1|2'; exit 0;; esac\n"
                         "while [ ! -e '"
                      << release.string() << "' ]; do sleep 0.05; done\n";
  const fs::path empty_path = folder_.path() / "empty-path";
  fs::create_directories(empty_path);
  const auto download = [&](Api& bridge, const std::string& first) {
    fs::remove(release);
    for (const char* name : {"-f", "--ffmpeg-location"}) fs::remove(tool.string() + "." + name + ".args");
    // The gate opens a moment after the check that ends an install.
    StartAnswer answer;
    for (int i = 0; i < 200 && !(answer = bridge.jobs().download("BV1xx411c7mD", false, "")).ok; ++i)
      std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(answer.ok) << answer.msg;
    for (int i = 0; i < 400 && arguments_of(tool, first).empty(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(arguments_of(tool, first).empty()) << first;
  };
  const auto end_download = [&](Api& bridge) {
    std::ofstream(release) << "go";
    for (int i = 0; i < 400 && bridge.running_jobs() > 0; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(bridge.running_jobs(), 0u);
  };

  auto bridge = api(nullptr, empty_path.string(), true);
  bridge->start_tool_check();
  EXPECT_EQ(wait_for_check(*bridge, 1)["ffmpeg"]["installable"], true);
  // No ffmpeg anywhere: the command line is as it always was.
  download(*bridge, "-f");
  EXPECT_FALSE(fs::exists(tool.string() + ".--ffmpeg-location.args"));
  EXPECT_EQ(bridge->tools().install_ffmpeg(), (StartAnswer{false, "有下载正在进行，请等全部下载结束后再获取 ffmpeg"}));
  end_download(*bridge);

  StartAnswer started;
  for (int i = 0; i < 200 && !(started = bridge->tools().install_ffmpeg()).ok; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(started, (StartAnswer{true, "started"}));
  const auto record = wait_for_check(*bridge, 2);
  ASSERT_EQ(record["ffmpeg"]["source"], "managed") << record;
  const std::string managed = record["ffmpeg"]["path"];
  download(*bridge, "--ffmpeg-location");
  EXPECT_EQ(arguments_of(tool, "--ffmpeg-location").at(1), managed);
  end_download(*bridge);

  // An ffmpeg on PATH comes first, and yt-dlp finds it there by itself.
  const fs::path on_path = folder_.path() / "path-with-ffmpeg";
  fs::create_directories(on_path);
  std::ofstream(on_path / "ffmpeg") << "#!/bin/sh\necho 'ffmpeg version 6.1.1'\n";
  fs::permissions(on_path / "ffmpeg", fs::perms::owner_all);
  auto with_path = api(nullptr, on_path.string(), true);
  with_path->start_tool_check();
  EXPECT_EQ(wait_for_check(*with_path, 3)["ffmpeg"]["source"], "system");
  download(*with_path, "-f");
  EXPECT_FALSE(fs::exists(tool.string() + ".--ffmpeg-location.args"));
  end_download(*with_path);
}

}  // namespace
}  // namespace velmo
