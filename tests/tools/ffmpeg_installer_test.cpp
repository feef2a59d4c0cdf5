// Velmo's own ffmpeg fetched from the replica of yt-dlp's FFmpeg-Builds releases: the
// zip holds a copy of the real ffmpeg, so the check that it runs is a real run.

#include "tools/ffmpeg_installer.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "release_maker.hpp"
#include "support/release_host.hpp"
#include "support/temp_folder.hpp"
#include "tools/ffmpeg_install_messages.hpp"
#include "zip_writer.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
namespace text = ffmpeg_messages;
using Status = UpdateOutcome::Status;

// The release uses one stem for both the zip's name and the folder inside it. The three constants
// are initialised in this order, so kStem has to stay first.
const std::string kStem = "ffmpeg-master-latest-linux64-gpl";
const std::string kAsset = kStem + ".zip";
const std::string kProgram = kStem + "/bin/ffmpeg";

// A folder that can't be opened gives an end iterator through `ec`, so a missing folder and an
// empty one both answer an empty list. Sorting is needed because directory order is unspecified.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A build as the release zips it: the program and a note beside it; `note` tells builds apart.
std::string build_zip(const std::string& program, const std::string& note = "build 1") {
  // The note changes the zip's bytes and so its hash, while the program and its version stay the
  // same. This is how tests get a "new" build out of a single ffmpeg.
  return testing::zip_archive({{kProgram, program, 8, 0100755}, {kStem + "/LICENSE.txt", note, 8, 0100644}});
}

std::string real_ffmpeg() { return testing::read_whole_file(VELMO_TEST_FFMPEG); }

// checksums.sha256 as the release publishes it: a line for every asset.
std::string sums_naming(const std::string& zip, const std::string& name = kAsset) {
  // The wanted line stands between two others, so an installer that took the first or the last
  // hash would fail. Passing another `name` gives a list that is well formed but leaves out
  // kAsset.
  return testing::sha256_hex("another build") + "  ffmpeg-master-latest-win64-gpl.zip\n" + testing::sha256_hex(zip) +
         "  " + name + "\n" + testing::sha256_hex("sources") + "  ffmpeg-master-latest-linux64-gpl.tar.xz\n";
}

// A program that can't start and one that exits with an error both answer "did not run", which
// then shows up in the caller's comparison. Output without a line end is answered whole, as find()
// gives npos.
std::string first_line_of_run(const std::string& program) {
  auto run = platform::run_captured({program, "-version"}, std::chrono::seconds(20), 0);
  const auto* captured = std::get_if<platform::CapturedRun>(&run);
  if (captured == nullptr || captured->exit_status != 0) return "did not run";
  return captured->out.substr(0, captured->out.find('\n'));
}

// The release host is shared by the whole suite, while `data_` is a member and so new for each
// test. Installed copies therefore never carry over between tests, but published releases and
// faults would without SetUp.
class FfmpegInstallerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because the host is given paths inside it. The ffmpeg releases get a
    // folder of their own beside the yt-dlp one, which lets SetUp delete them alone.
    releases_ = std::make_unique<testing::TempFolder>();
    fs::create_directories(releases_->path() / "yt-dlp");
    testing::ReleaseHost::Options options;
    options.ffmpeg_releases = releases_->path() / "ffmpeg";
    host_ = std::make_unique<testing::ReleaseHost>(releases_->path() / "yt-dlp", options);
  }
  static void TearDownTestSuite() {
    // The host goes before the folder it serves from.
    host_.reset();
    releases_.reset();
  }

  void SetUp() override {
    // Drops faults and releases left by the test before, so a test that publishes no checksums
    // really finds none.
    host_->set_control("{}");
    fs::remove_all(releases_->path() / "ffmpeg");
  }

  fs::path root() const { return data_.path() / "ffmpeg"; }

  // Built anew on each call, so a test can change its own copy, such as the ports or the build,
  // without touching later installs.
  FfmpegInstallerConfig config() const {
    FfmpegInstallerConfig config;
    config.root = root();
    config.build = platform::FfmpegBuild{kAsset, kProgram};
    config.trust = host_->trust();
    return config;
  }

  static void publish(const std::string& zip, const std::string& sums) {
    testing::write_release(releases_->path() / "ffmpeg", "latest", {{kAsset, zip}, {"checksums.sha256", sums}});
  }

  // Each call makes a new installer, so what one install leaves for the next has to come from
  // disk, as it would after a restart.
  UpdateOutcome install() const { return FfmpegInstaller(config()).install({}); }

  // Installs the real ffmpeg as the copy in use; answers its path.
  std::string install_in_use() {
    // EXPECT is used because ASSERT can't return from a function that answers a value. If the
    // install fails the test is marked failed and goes on with whatever current() names, or with
    // empty text.
    const std::string zip = build_zip(real_ffmpeg());
    publish(zip, sums_naming(zip));
    const auto outcome = install();
    EXPECT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
    return FfmpegInstaller(config()).current().value_or("");
  }

  // Counts requests for the zip itself; a request for checksums.sha256 doesn't match the prefix.
  // Callers compare the count before and after an install rather than rely on its absolute value.
  static std::size_t asset_downloads() {
    const auto requests = host_->requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const std::string& request) {
      return request.starts_with("github.com /yt-dlp/FFmpeg-Builds/releases/download/latest/" + kAsset);
    }));
  }

  testing::TempFolder data_;
  static std::unique_ptr<testing::TempFolder> releases_;
  static std::unique_ptr<testing::ReleaseHost> host_;
};

std::unique_ptr<testing::TempFolder> FfmpegInstallerTest::releases_;
std::unique_ptr<testing::ReleaseHost> FfmpegInstallerTest::host_;

TEST_F(FfmpegInstallerTest, InstallsTheListedBuildOnceAndReplacesItWhenTheReleaseChanges) {
  EXPECT_EQ(FfmpegInstaller(config()).current(), std::nullopt);
  const std::string first = build_zip(real_ffmpeg());
  publish(first, sums_naming(first));
  std::vector<std::string> phases;
  const auto outcome = FfmpegInstaller(config()).install([&](const UpdateProgress& p) {
    // Progress may be reported many times within a phase, so repeats in a row are folded. A phase
    // that came back later would still be listed twice and fail the comparison below.
    if (phases.empty() || phases.back() != p.phase) phases.push_back(p.phase);
  });
  ASSERT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  const std::string expected_line = first_line_of_run(VELMO_TEST_FFMPEG);
  // The space after the version makes the match end at a word: a version cut to "7" would not pass
  // for a line that says "7.1".
  EXPECT_TRUE(expected_line.starts_with("ffmpeg version " + outcome.version + " ")) << expected_line;
  EXPECT_EQ(outcome.message, text::installed(outcome.version));
  EXPECT_EQ(phases, (std::vector<std::string>{text::kChecking, text::kDownloading, text::kUnpacking, text::kTrying}));

  // A copy's folder is named by the first 16 hex digits of the zip's SHA-256, so the expected path
  // can be worked out from the published bytes.
  const std::string name = testing::sha256_hex(first).substr(0, 16);
  const auto program = FfmpegInstaller(config()).current();
  ASSERT_TRUE(program);
  EXPECT_EQ(fs::path(*program), root() / "copies" / name / kStem / "bin" / "ffmpeg");
  EXPECT_EQ(first_line_of_run(*program), expected_line);
  const auto pointer = nlohmann::json::parse(testing::read_whole_file(root() / "current.json"));
  EXPECT_EQ(pointer, (nlohmann::json{{"copy", name}, {"program", kProgram}}));
  // Nothing may be left in the working folder after success, and the copy stands in "copies" under
  // its final name alone.
  EXPECT_EQ(names_in(root() / "incoming"), std::vector<std::string>{});
  EXPECT_EQ(names_in(root() / "copies"), std::vector<std::string>{name});

  // The same zip again: nothing is downloaded.
  const std::size_t downloads = asset_downloads();
  // The version is still answered although nothing is fetched, and the unchanged count shows that
  // the zip was not requested again.
  const auto again = install();
  EXPECT_EQ(again.status, Status::up_to_date);
  EXPECT_EQ(again.version, outcome.version);
  EXPECT_EQ(asset_downloads(), downloads);

  // The rolling release moved on: the new build replaces the old one.
  const std::string second = build_zip(real_ffmpeg(), "build 2");
  // Only the note differs, so both builds report the same version. Installing again shows that the
  // zip's hash decides whether there is something new, not the version.
  publish(second, sums_naming(second));
  EXPECT_EQ(install().status, Status::installed);
  const std::string second_name = testing::sha256_hex(second).substr(0, 16);
  EXPECT_EQ(names_in(root() / "copies"), std::vector<std::string>{second_name});
  EXPECT_EQ(fs::path(FfmpegInstaller(config()).current().value_or("")),
            root() / "copies" / second_name / kStem / "bin" / "ffmpeg");
}

TEST_F(FfmpegInstallerTest, RefusedOrFailedInstallsKeepTheCopyInUse) {
  const std::string in_use = install_in_use();
  ASSERT_FALSE(in_use.empty());
  // The folder names as they stand before the first refusal; each case below has to leave exactly
  // these.
  const auto kept = names_in(root() / "copies");
  // The first script exits with 0 but prints no ffmpeg version; the second names a version, on
  // stderr, and exits with 1. Neither may be accepted as a program that runs.
  const std::string not_ffmpeg = "#!/bin/sh\necho 'usage: something else'\n";
  const std::string crashing = "#!/bin/sh\necho 'ffmpeg version 9' >&2\nexit 1\n";
  // Has to differ from the build in use: with the same hash the install would end as up to date,
  // and the faults would never be met.
  const std::string other_build = build_zip(real_ffmpeg(), "build 3");
  const std::string not_a_zip = "PK but no archive";
  struct Case {
    const char* name;
    std::string zip;
    std::string sums;  // empty: the zip's own line
    const char* fault;
    Status status;
    const char* message;
  };
  // The cases follow the install's stages: checksums, transfer, unpacking, trial run. A broken
  // transfer is `failed`; the others are `refused`, because what arrived or was listed is not
  // acceptable.
  const std::vector<Case> cases{
      {"hash mismatch", other_build, sums_naming(build_zip(real_ffmpeg(), "other")), nullptr, Status::refused,
       text::kHashMismatch},
      {"no line", other_build, sums_naming(other_build, "ffmpeg-master-latest-linuxarm64-gpl.zip"), nullptr,
       Status::refused, text::kNotListed},
      {"HTML served as the asset", other_build, "", "html", Status::refused, text::kHashMismatch},
      {"truncated", other_build, "", "truncate", Status::failed, text::kDownloadFailed},
      {"not a zip", not_a_zip, "", nullptr, Status::refused, text::kDamaged},
      {"no program in it", testing::zip_archive({{kStem + "/bin/ffprobe", real_ffmpeg(), 8, 0100755}}), "", nullptr,
       Status::refused, text::kProgramMissing},
      {"a program that is not ffmpeg", build_zip(not_ffmpeg), "", nullptr, Status::refused, text::kDoesNotRun},
      {"a program that fails", build_zip(crashing), "", nullptr, Status::refused, text::kDoesNotRun},
      {"a program that cannot start",
       build_zip("\x7f"
                 "ELF broken"),
       "", nullptr, Status::refused, text::kDoesNotRun},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With empty `sums` the list holds the right hash of the published zip. The damaged and
    // foreign archives therefore pass the hash check and have to be caught by a later stage.
    publish(c.zip, c.sums.empty() ? sums_naming(c.zip) : c.sums);
    // Set in every round, so one case's fault ends with it. For the truncated case the control
    // text is {"faults": {"ffmpeg-master-latest-linux64-gpl.zip": "truncate"}}.
    host_->set_control(c.fault == nullptr ? "{}"
                                          : std::string(R"({"faults": {")") + kAsset + "\": \"" + c.fault + "\"}}");
    const auto outcome = install();
    EXPECT_EQ(outcome.status, c.status) << outcome.message << " " << outcome.detail;
    EXPECT_EQ(outcome.message, c.message) << outcome.detail;
    // The cases share one root, so these checks also show that an earlier refusal left nothing
    // behind for the next install to trip over.
    EXPECT_EQ(FfmpegInstaller(config()).current(), in_use);
    EXPECT_EQ(names_in(root() / "copies"), kept);
    EXPECT_EQ(names_in(root() / "incoming"), std::vector<std::string>{});
  }
}

TEST_F(FfmpegInstallerTest, WithoutChecksumsOrANetworkNothingIsInstalled) {
  // The zip is published without checksums.sha256. That is a refusal, not a failure: the zip could
  // be fetched, but there is nothing to check it against.
  testing::write_release(releases_->path() / "ffmpeg", "latest", {{kAsset, build_zip(real_ffmpeg())}});
  auto outcome = install();
  EXPECT_EQ(outcome.status, Status::refused);
  EXPECT_EQ(outcome.message, text::kNoChecksums) << outcome.detail;

  const std::string zip = build_zip(real_ffmpeg());
  publish(zip, sums_naming(zip));
  FfmpegInstallerConfig offline = config();
  // Nothing listens on loopback port 1: every connection is refused.
  for (auto& host : offline.trust.loopback_hosts) host.second = 1;
  outcome = FfmpegInstaller(offline).install({});
  EXPECT_EQ(outcome.status, Status::failed);
  EXPECT_EQ(outcome.message, text::kOffline) << outcome.detail;

  FfmpegInstallerConfig no_build = config();
  // The release is published and the host answers, so the message can only come from the empty
  // build.
  no_build.build = {};
  EXPECT_EQ(FfmpegInstaller(no_build).install({}).message, text::kNoBuild);
  EXPECT_EQ(FfmpegInstaller(config()).current(), std::nullopt);
  EXPECT_EQ(names_in(root() / "copies"), std::vector<std::string>{});
}

TEST_F(FfmpegInstallerTest, APointerNamingAnythingButAWholeCopyNamesNone) {
  const std::string in_use = install_in_use();
  const std::string pointer = testing::read_whole_file(root() / "current.json");
  const std::string name = names_in(root() / "copies").at(0);
  // In turn: a copy outside "copies", a program that climbs out of its copy, an absolute path, a
  // file that exists in the copy but is not the program, and text that is no JSON. Each must
  // answer nullopt, not a path and not an exception.
  const std::vector<std::string> pointers{
      R"({"copy": "../../etc", "program": "ffmpeg"})",
      R"({"copy": ")" + name + R"(", "program": "../../../bin/sh"})",
      R"({"copy": ")" + name + R"(", "program": "/bin/sh"})",
      R"({"copy": ")" + name + R"(", "program": ")" + kStem + R"(/LICENSE.txt"})",
      "not json",
  };
  for (const auto& text : pointers) {
    SCOPED_TRACE(text);
    testing::write_whole_file(root() / "current.json", text);
    EXPECT_EQ(FfmpegInstaller(config()).current(), std::nullopt);
  }
  // The good pointer is put back first, so the missing marker file is the one reason left for
  // current() to answer nothing.
  testing::write_whole_file(root() / "current.json", pointer);
  fs::remove(root() / "copies" / name / ".velmo-whole.json");
  EXPECT_EQ(FfmpegInstaller(config()).current(), std::nullopt);
}

// An install killed outright at each of its steps: the pointer names the old copy or
// the new one, whole and running, and the next start's cleaning leaves only that copy.
TEST_F(FfmpegInstallerTest, KilledAtEveryStepLeavesAWholeCopyInUse) {
  const std::string old_program = install_in_use();
  const std::string old_name = names_in(root() / "copies").at(0);
  const std::string next = build_zip(real_ffmpeg(), "build 4");
  publish(next, sums_naming(next));
  const std::string new_name = testing::sha256_hex(next).substr(0, 16);
  // Each round starts from this saved state. Without it, the first round that switched would leave
  // the new build in use, and the later installs would end as up to date before reaching their
  // step.
  const testing::TempFolder saved;
  fs::copy(root(), saved.path() / "ffmpeg", fs::copy_options::recursive);
  // In the order the installer reports them; entry n - 1 is the name the child prints when it is
  // killed at step n.
  const std::vector<std::string> steps{"work_folder", "downloaded", "unpacked", "version_checked",
                                       "sealed",      "moved",      "switched"};
  // One round more than there are steps: with n = 8 the count never reaches the kill, so the
  // install runs to its end.
  for (std::size_t n = 1; n <= steps.size() + 1; ++n) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    fs::remove_all(root());
    fs::copy(saved.path() / "ffmpeg", root(), fs::copy_options::recursive);
    // The install runs in a child process because SIGKILL can't be caught and would end the test
    // run too.
    auto run = platform::run_captured({VELMO_TEST_FFMPEG_INSTALL_KILLER, root().string(), host_->ca_file().string(),
                                       std::to_string(host_->port()), kAsset, kProgram, std::to_string(n)},
                                      std::chrono::seconds(60), 0);
    const auto* captured = std::get_if<platform::CapturedRun>(&run);
    ASSERT_NE(captured, nullptr);
    if (n <= steps.size()) {
      // A child ended by a signal is reported as the negative signal number. The step name is
      // flushed before the kill, so it arrives although the process never exits normally.
      EXPECT_EQ(captured->exit_status, -SIGKILL) << captured->out << captured->err;
      EXPECT_EQ(captured->out, steps[n - 1] + "\n");
    } else {
      EXPECT_EQ(captured->exit_status, 0) << captured->out << captured->err;
    }
    // "switched" is step 7, reported once the pointer names the new copy. Killed at step 6,
    // "moved", the new copy already lies in place but the old one is still in use.
    const bool switched = n >= steps.size();
    FfmpegInstaller installer(config());
    const auto current = installer.current();
    ASSERT_TRUE(current);
    // The program is at copies/NAME/STEM/bin/ffmpeg, so three parents up is the copy's folder,
    // whose name tells old from new.
    EXPECT_EQ(fs::path(*current).parent_path().parent_path().parent_path().filename(), switched ? new_name : old_name);
    EXPECT_TRUE(first_line_of_run(*current).starts_with("ffmpeg version ")) << first_line_of_run(*current);
    // current() was asked before the cleaning, so a copy is usable straight after the crash.
    // Cleaning then has to remove the other copy and the working folder without changing the
    // answer.
    installer.clean_leftovers();
    EXPECT_FALSE(fs::exists(root() / "incoming"));
    EXPECT_EQ(names_in(root() / "copies"), std::vector<std::string>{switched ? new_name : old_name});
    EXPECT_EQ(installer.current(), current);
  }
}

}  // namespace
}  // namespace velmo
