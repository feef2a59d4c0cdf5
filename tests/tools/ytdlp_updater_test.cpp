/*
 * Runs YtdlpUpdater from end to end against a local release host that serves whatever the tests
 * write into a folder. A test publishes signed releases, calls update, install_from_files or
 * roll_back, and then checks both the outcome and what is on disk. Host, signing key and release
 * folder are shared by the whole suite, so SetUp clears published releases and faults, while the
 * updater's own folder is new for each test. The rule behind nearly every test is that a failed
 * install leaves the copy in use running and nothing half-made beside it.
 */
#include "tools/ytdlp_updater.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "platform/ytdlp_builds.hpp"
#include "release_maker.hpp"
#include "support/release_host.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using Status = UpdateOutcome::Status;
using testing::ReleaseFiles;
using testing::TestSigningKey;

// The order of these two matters: kOld is the lower version, and it also sorts first in the folder
// lists that names_in returns.
const char* const kOld = "2026.08.19";
const char* const kNew = "2026.09.01";

// What a copy's command prints for --version, or why it did not run.
std::string version_printed(const ToolCommand& command) {
  auto run = platform::run_captured(command.with({"--version"}), std::chrono::seconds(60), 0);
  // The other alternative is a ProcessError, which has neither an exit status nor output to read.
  const auto* captured = std::get_if<platform::CapturedRun>(&run);
  if (captured == nullptr) return "did not start";
  std::string out = captured->out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // A failing status replaces the output, so a copy that prints the right version and then fails
  // does not pass for a working one.
  return captured->exit_status == 0 ? out : "status " + std::to_string(captured->exit_status);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // With an error code a missing folder gives an end iterator instead of an exception, so missing
  // and empty folders both come back as an empty list.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, and callers compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

// Splits its state in two: the static members are made once for the suite, since every test can
// use the same key and host, and data_ is made anew for each test. Updaters are built from
// config() whenever needed, so what they report has to come from disk and not from an earlier
// object.
class YtdlpUpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer_ = std::make_unique<TestSigningKey>();
    releases_ = std::make_unique<testing::TempFolder>();
    // Comes after releases_ because the host is given that folder's path.
    host_ = std::make_unique<testing::ReleaseHost>(releases_->path());
  }
  static void TearDownTestSuite() {
    // The host goes first, while the folder it serves still exists. Resetting forger_ is harmless
    // when no test has made it.
    host_.reset();
    releases_.reset();
    forger_.reset();
    signer_.reset();
  }

  // Clears only what outlives a test: the host's faults and the published tags. It leaves data_
  // alone, so a test may call it again between its own cases.
  void SetUp() override {
    host_->set_control("{}");
    for (const auto& tag : names_in(releases_->path())) fs::remove_all(releases_->path() / tag);
  }

  fs::path root() const { return data_.path() / "yt-dlp"; }

  // Another key than the one the updater trusts; made only where a test needs it.
  static TestSigningKey& forger() {
    if (!forger_) forger_ = std::make_unique<TestSigningKey>();
    return *forger_;
  }

  UpdaterConfig config() const {
    UpdaterConfig config;
    config.root = root();
    config.python = testing::test_python();
    // The config borrows the key through a plain pointer; signer_ lives until the suite is torn
    // down, which is longer than any updater made here.
    config.key = &signer_->key();
    config.trust = host_->trust();
    config.version_limit = std::chrono::seconds(60);
    return config;
  }

  // The signature covers the checksums and the checksums cover the asset. A test can therefore
  // break one chosen link by changing a file without renewing what vouches for it. Without a
  // signature the .sig file is left out altogether.
  static void publish(const std::string& tag, const ReleaseFiles& files, bool with_signature = true) {
    std::vector<std::pair<std::string, std::string>> contents{{files.asset_name, files.asset},
                                                              {"SHA2-256SUMS", files.sums}};
    if (with_signature) contents.emplace_back("SHA2-256SUMS.sig", files.signature);
    testing::write_release(releases_->path(), tag, contents);
  }

  // Puts a small copy of `version` in use, installed from files as a user would.
  void install_in_use(const std::string& version) {
    // These files are deleted on return, so the installed copy must not depend on them.
    const testing::TempFolder picked;
    const ReleaseFiles files = testing::signed_release(testing::zipapp_of_version(version), *signer_);
    // The name matters: the updater turns down a picked file that is not called what the release
    // asset is called.
    testing::write_whole_file(picked.path() / "yt-dlp", files.asset);
    testing::write_whole_file(picked.path() / "SHA2-256SUMS", files.sums);
    testing::write_whole_file(picked.path() / "SHA2-256SUMS.sig", files.signature);
    const auto outcome = YtdlpUpdater(config()).install_from_files(
        picked.path() / "yt-dlp", picked.path() / "SHA2-256SUMS", picked.path() / "SHA2-256SUMS.sig", "");
    // ASSERT leaves only this helper. The calling test goes on, and its later checks of the copy
    // in use fail in turn.
    ASSERT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  }

  // The copy in use is `version`, whole and running, and nothing else is left behind.
  void expect_only_in_use(const std::string& version, const std::string& previous = "") {
    const auto current = YtdlpUpdater(config()).current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->version, version);
    EXPECT_EQ(current->previous, previous);
    // Runs the copy as well as reading its record, so a folder that is complete on paper but
    // cannot start is noticed.
    EXPECT_EQ(version_printed(current->command), version);
    EXPECT_EQ(names_in(root() / "incoming"), std::vector<std::string>{});
    std::vector<std::string> kept{version};
    // An empty previous means there is none, and then versions/ must hold one folder only.
    if (!previous.empty()) kept.push_back(previous);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(root() / "versions"), kept);
  }

  // Asset requests the host has had since the request numbered `since`.
  static int asset_downloads(std::size_t since) {
    const auto requests = host_->requests();
    // Guards the iterator below: begin() plus a number past the end would be undefined.
    if (requests.size() <= since) return 0;
    return static_cast<int>(
        std::count_if(requests.begin() + static_cast<long>(since), requests.end(), [](const std::string& request) {
          // The asset is the last part of the path, with or without a query. The repository's own
          // yt-dlp parts are followed by a slash, so pages and checksum files are not counted.
          return request.find("/yt-dlp?") != std::string::npos || request.ends_with("/yt-dlp");
        }));
  }

  testing::TempFolder data_;
  static std::unique_ptr<TestSigningKey> signer_;
  static std::unique_ptr<TestSigningKey> forger_;
  static std::unique_ptr<testing::TempFolder> releases_;
  static std::unique_ptr<testing::ReleaseHost> host_;
};

std::unique_ptr<TestSigningKey> YtdlpUpdaterTest::signer_;
std::unique_ptr<TestSigningKey> YtdlpUpdaterTest::forger_;
std::unique_ptr<testing::TempFolder> YtdlpUpdaterTest::releases_;
std::unique_ptr<testing::ReleaseHost> YtdlpUpdaterTest::host_;

TEST_F(YtdlpUpdaterTest, InstallsUpdatesAndRollsBack) {
  // The first release is the full yt-dlp zipapp; the later one is a small one made for the test.
  // The full one is published as kOld and has to print that version, so the file at this path must
  // be that very release.
  const std::string real = testing::read_whole_file(VELMO_TEST_YTDLP_ZIPAPP);
  ASSERT_FALSE(real.empty()) << "no yt-dlp zipapp at " << VELMO_TEST_YTDLP_ZIPAPP;
  publish(kOld, testing::signed_release(real, *signer_));
  std::vector<UpdateProgress> seen;
  YtdlpUpdater updater(config());
  auto outcome = updater.update("", [&](const UpdateProgress& progress) { seen.push_back(progress); });
  ASSERT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  EXPECT_EQ(outcome.message, "yt-dlp 已更新到 2026.08.19");
  EXPECT_EQ(outcome.version, kOld);
  expect_only_in_use(kOld);

  std::vector<std::string> phases;
  // A phase may be reported many times as bytes arrive. Dropping repeats leaves the order of the
  // phases, which is what is compared.
  for (const auto& progress : seen)
    if (phases.empty() || phases.back() != progress.phase) phases.push_back(progress.phase);
  EXPECT_EQ(phases, (std::vector<std::string>{"正在查询最新版本…", "正在校验签名…", "正在下载 yt-dlp…", "正在安装…"}));
  // Searched from the end, because the last report that carries bytes must give the full size of
  // the asset.
  const auto last_bytes = std::find_if(seen.rbegin(), seen.rend(), [](const auto& p) { return p.received > 0; });
  ASSERT_NE(last_bytes, seen.rend());
  EXPECT_EQ(last_bytes->received, real.size());

  publish(kNew, testing::signed_release(testing::zipapp_of_version(kNew), *signer_));
  // The empty braces pass no progress callback, which the updater has to accept.
  outcome = updater.update(kOld, {});
  ASSERT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  EXPECT_EQ(outcome.message, "yt-dlp 已更新到 2026.09.01");
  expect_only_in_use(kNew, kOld);

  // Rolling back swaps current and previous instead of dropping one. After the first call kNew is
  // the previous copy, so the second call leads forward to it again.
  outcome = updater.roll_back();
  EXPECT_EQ(outcome.status, Status::rolled_back);
  EXPECT_EQ(outcome.message, "已用回上一版 2026.08.19");
  expect_only_in_use(kOld, kNew);
  EXPECT_EQ(updater.roll_back().status, Status::rolled_back);
  expect_only_in_use(kNew, kOld);
}

TEST_F(YtdlpUpdaterTest, NothingNewerMeansNothingDownloaded) {
  install_in_use(kNew);
  publish(kOld, testing::signed_release(testing::zipapp_of_version(kOld), *signer_));
  publish(kNew, testing::signed_release(testing::zipapp_of_version(kNew), *signer_));
  // Only requests from here on are counted; the host is shared with other tests and may already
  // have had some.
  const std::size_t before = host_->requests().size();
  YtdlpUpdater updater(config());
  auto outcome = updater.update(kNew, {});
  EXPECT_EQ(outcome.status, Status::up_to_date);
  EXPECT_EQ(outcome.message, "已是最新版本 2026.09.01");
  // A program running a newer yt-dlp than the newest release never goes back.
  outcome = updater.update("2026.12.01", {});
  EXPECT_EQ(outcome.status, Status::up_to_date);
  EXPECT_EQ(outcome.message, "已是最新版本 2026.12.01");
  EXPECT_EQ(asset_downloads(before), 0);
  expect_only_in_use(kNew);
}

TEST_F(YtdlpUpdaterTest, NoPreviousToGoBackTo) {
  // Covers both ways of having nothing to go back to: no copy at all, then a first copy with none
  // before it.
  EXPECT_EQ(YtdlpUpdater(config()).roll_back().message, "没有可用回的上一版");
  install_in_use(kOld);
  const auto outcome = YtdlpUpdater(config()).roll_back();
  EXPECT_EQ(outcome.status, Status::refused);
  EXPECT_EQ(outcome.message, "没有可用回的上一版");
  expect_only_in_use(kOld);
}

// A release that no longer runs on this Python locks it to the newest that does, as
// yt-dlp's own updater reads _update_spec; that older release's own files are used.
TEST_F(YtdlpUpdaterTest, UpdateLocksHoldThisPythonToAnOlderRelease) {
  publish(kOld, testing::signed_release(testing::zipapp_of_version(kOld), *signer_));
  // Only the second line applies. The first would hold the system at 2026.01.01 if its repository
  // were overlooked, and the third is for linux_exe, not for a zipapp.
  const std::string locks =
      "# This file is used for regulating self-update\n"
      "lockV2 yt-dlp/yt-dlp-nightly-builds 2026.01.01 zip Python 3\\.\n"
      "lockV2 yt-dlp/yt-dlp 2026.08.19 zip Python 3\\.\n"
      "lockV2 yt-dlp/yt-dlp 2025.01.01 linux_exe .+\n";
  ReleaseFiles newest = testing::signed_release(testing::zipapp_of_version(kNew), *signer_);
  // Written directly because publish has no place for the extra _update_spec. The checksums were
  // signed without a line for it, and the locks are still obeyed.
  testing::write_release(releases_->path(), kNew,
                         {{"yt-dlp", newest.asset},
                          {"SHA2-256SUMS", newest.sums},
                          {"SHA2-256SUMS.sig", newest.signature},
                          {"_update_spec", locks}});
  YtdlpUpdater updater(config());
  auto outcome = updater.update("", {});
  ASSERT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  expect_only_in_use(kOld);
  // kNew is still the newest release on the host, but the lock lowers the target to kOld, which is
  // already in use.
  outcome = updater.update(kOld, {});
  EXPECT_EQ(outcome.status, Status::up_to_date);
  EXPECT_EQ(outcome.message, "已是最新版本 2026.08.19");

  // Locks listed in the signed checksums must be the ones listed.
  newest.sums += testing::sha256_hex("other locks") + "  _update_spec\n";
  newest.signature = signer_->sign(newest.sums);
  testing::write_release(releases_->path(), kNew,
                         {{"SHA2-256SUMS", newest.sums}, {"SHA2-256SUMS.sig", newest.signature}});
  outcome = updater.update(kOld, {});
  EXPECT_EQ(outcome.status, Status::refused);
  EXPECT_EQ(outcome.message, "下载的文件与发布的校验值不符，未安装");
  expect_only_in_use(kOld);
}

TEST_F(YtdlpUpdaterTest, RateLimitedApiIsNotNeeded) {
  install_in_use(kOld);
  // Only the API is limited. The redirect still names the newest tag, and the loop at the end
  // shows that the API host was not asked.
  host_->set_control(R"({"api_rate_limited": true})");
  publish(kNew, testing::signed_release(testing::zipapp_of_version(kNew), *signer_));
  const auto outcome = YtdlpUpdater(config()).update(kOld, {});
  EXPECT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  expect_only_in_use(kNew, kOld);
  for (const auto& request : host_->requests()) EXPECT_FALSE(request.starts_with("api.github.com")) << request;
}

TEST_F(YtdlpUpdaterTest, WithoutTheRedirectTheApiNamesTheNewestRelease) {
  install_in_use(kOld);
  // Takes away the redirect, the first source of the tag, which leaves the API answer as the way
  // to find kNew.
  host_->set_control(R"({"latest_unredirected": true})");
  publish(kNew, testing::signed_release(testing::zipapp_of_version(kNew), *signer_));
  const auto outcome = YtdlpUpdater(config()).update(kOld, {});
  EXPECT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  expect_only_in_use(kNew, kOld);
  const auto requests = host_->requests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                          [](const std::string& request) { return request.starts_with("api.github.com"); }));

  // With neither, nothing is installed and the copy in use stays.
  host_->set_control(R"({"latest_unredirected": true, "api_rate_limited": true})");
  // Something newer is on offer, so staying with kNew comes from having no way to learn of it and
  // not from being up to date.
  publish("2099.01.01", testing::signed_release(testing::zipapp_of_version("2099.01.01"), *signer_));
  const auto refused = YtdlpUpdater(config()).update(kNew, {});
  EXPECT_NE(refused.status, Status::installed);
  EXPECT_FALSE(refused.message.empty());
  expect_only_in_use(kNew, kOld);
}

// One way for a release to go wrong: publish puts it on the host, and the rest is the exact
// outcome expected. In the table below, transfers that break off count as failed and all other
// cases as refused.
struct Refusal {
  const char* what;
  std::function<void(TestSigningKey& signer, TestSigningKey& forger, const testing::ReleaseHost&)> publish;
  Status status;
  const char* message;
};

TEST_F(YtdlpUpdaterTest, RefusedReleasesKeepTheCopyInUse) {
  const auto release = [](const std::string& asset, TestSigningKey& key) {
    return testing::signed_release(asset, key);
  };
  const auto newer = [] { return testing::zipapp_of_version(kNew); };
  const Refusal refusals[] = {
      {"signed by another key", [&](auto&, auto& forger, auto&) { publish(kNew, release(newer(), forger)); },
       Status::refused, "签名校验失败，未安装"},
      {"checksums changed after signing",
       [&](auto& signer, auto&, auto&) {
         ReleaseFiles files = release(newer(), signer);
         // The added line concerns another asset and leaves the digest of yt-dlp correct; the
         // signature covers the whole text, so any change breaks it.
         files.sums += std::string(64, '0') + "  yt-dlp_macos\n";
         publish(kNew, files);
       },
       Status::refused, "签名校验失败，未安装"},
      {"no signature", [&](auto& signer, auto&, auto&) { publish(kNew, release(newer(), signer), false); },
       Status::refused, "签名校验失败，未安装"},
      {"no line for the asset",
       [&](auto& signer, auto&, auto&) {
         ReleaseFiles files = release(newer(), signer);
         // The digest is right but stands under another name. Signing again gets this past the
         // signature check, so that the lookup of the name is what fails.
         files.sums = testing::sha256_hex(files.asset) + "  yt-dlp.exe\n";
         files.signature = signer.sign(files.sums);
         publish(kNew, files);
       },
       Status::refused, "发布的校验值中没有此文件，未安装"},
      {"another file's checksum",
       [&](auto& signer, auto&, auto&) {
         // Checksums and signature belong together and describe 2026.09.02. Only the asset is
         // swapped, so the signature passes and the digest does not match.
         ReleaseFiles files = release(testing::zipapp_of_version("2026.09.02"), signer);
         files.asset = newer();
         publish(kNew, files);
       },
       Status::refused, "下载的文件与发布的校验值不符，未安装"},
      {"a sign-in page instead of the asset",
       [&](auto& signer, auto&, auto& host) {
         publish(kNew, release(newer(), signer));
         // The page arrives in full, so the transfer succeeds and it is the digest that gives it
         // away.
         host.set_control(R"({"faults": {"yt-dlp": "html"}})");
       },
       Status::refused, "下载的文件与发布的校验值不符，未安装"},
      {"a truncated download",
       [&](auto& signer, auto&, auto& host) {
         publish(kNew, release(newer(), signer));
         host.set_control(R"({"faults": {"yt-dlp": "truncate"}})");
       },
       Status::failed, "下载 yt-dlp 失败，未安装"},
      {"a reset connection",
       [&](auto& signer, auto&, auto& host) {
         publish(kNew, release(newer(), signer));
         host.set_control(R"({"faults": {"yt-dlp": "reset"}})");
       },
       Status::failed, "下载 yt-dlp 失败，未安装"},
      {"a copy that fails --version",
       [&](auto& signer, auto&, auto&) {
         // Signature and digest are both correct here; only running the new copy with --version
         // shows that it is broken.
         publish(kNew, release(testing::zipapp_with_main("raise SystemExit('broken build')\n"), signer));
       },
       Status::refused, "新版本无法运行，未安装"},
      {"a copy that says another version",
       [&](auto& signer, auto&, auto&) { publish(kNew, release(testing::zipapp_of_version("2026.01.01"), signer)); },
       Status::refused, "新版本无法运行，未安装"},
  };
  install_in_use(kOld);
  const testing::TempFolder saved;
  // Every row starts from this saved state, so damage done by one row cannot help or hide the
  // next.
  fs::copy(root(), saved.path() / "yt-dlp", fs::copy_options::recursive);
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    // GoogleTest calls this once per test, not per row, so the fault and the release of the row
    // before are cleared by hand.
    SetUp();
    fs::remove_all(root());
    fs::copy(saved.path() / "yt-dlp", root(), fs::copy_options::recursive);
    refusal.publish(*signer_, forger(), *host_);
    const auto outcome = YtdlpUpdater(config()).update(kOld, {});
    EXPECT_EQ(outcome.status, refusal.status);
    EXPECT_EQ(outcome.message, refusal.message) << outcome.detail;
    // On failure the outcome names the version still in use, not the one that was offered.
    EXPECT_EQ(outcome.version, kOld);
    expect_only_in_use(kOld);
  }
}

TEST_F(YtdlpUpdaterTest, OfflineKeepsTheCopyInUse) {
  install_in_use(kOld);
  UpdaterConfig offline = config();
  // Nothing listens on loopback port 1: every connection is refused.
  for (auto& host : offline.trust.loopback_hosts) host.second = 1;
  const auto outcome = YtdlpUpdater(offline).update(kOld, {});
  EXPECT_EQ(outcome.status, Status::failed);
  EXPECT_EQ(outcome.message, "无法连接到 yt-dlp 的发布网站") << outcome.detail;
  expect_only_in_use(kOld);
}

TEST_F(YtdlpUpdaterTest, PickedFilesAreCheckedAsADownloadIs) {
  install_in_use(kNew);
  const testing::TempFolder picked;
  // Overwrites the checksums and the signature on each call, so the three files always come from
  // the same release. kNew is passed as the version in use, which decides what counts as older.
  const auto pick = [&](const std::string& name, const ReleaseFiles& files) {
    testing::write_whole_file(picked.path() / name, files.asset);
    testing::write_whole_file(picked.path() / "SHA2-256SUMS", files.sums);
    testing::write_whole_file(picked.path() / "SHA2-256SUMS.sig", files.signature);
    return YtdlpUpdater(config()).install_from_files(picked.path() / name, picked.path() / "SHA2-256SUMS",
                                                     picked.path() / "SHA2-256SUMS.sig", kNew);
  };
  // Properly signed, and refused only for its age.
  auto outcome = pick("yt-dlp", testing::signed_release(testing::zipapp_of_version(kOld), *signer_));
  EXPECT_EQ(outcome.status, Status::refused);
  EXPECT_EQ(outcome.message, "所选版本 2026.08.19 比正在使用的 2026.09.01 旧，未安装");
  outcome = pick("yt-dlp", testing::signed_release(testing::zipapp_of_version(kNew), forger()));
  EXPECT_EQ(outcome.message, "签名校验失败，未安装");
  // Newer and properly signed: the file name alone is what makes it unusable.
  outcome = pick("yt-dlp (1)", testing::signed_release(testing::zipapp_of_version("2026.10.01"), *signer_));
  EXPECT_EQ(outcome.message, "所选文件不是此系统可用的 yt-dlp 发布文件");
  // Picking the version already in use is neither an error nor a second install.
  outcome = pick("yt-dlp", testing::signed_release(testing::zipapp_of_version(kNew), *signer_));
  EXPECT_EQ(outcome.status, Status::up_to_date);
  expect_only_in_use(kNew);

  outcome = pick("yt-dlp", testing::signed_release(testing::zipapp_of_version("2026.10.01"), *signer_));
  EXPECT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  expect_only_in_use("2026.10.01", kNew);
}

TEST_F(YtdlpUpdaterTest, SelfContainedBuildWithoutPython) {
  const auto support = platform::ytdlp_build_support();
  // Without a folder build for this processor there is no asset name to publish under, so there is
  // nothing to test.
  if (support.self_contained_asset.empty()) GTEST_SKIP() << "yt-dlp publishes no folder build for this processor";
  // A stand-in for the folder build: its program (a script here) and a library beside it.
  const std::string asset = testing::zip_of({{support.self_contained_program, "#!/bin/sh\necho 2026.09.01\n", true},
                                             {"_internal/base_library.zip", "library", false}});
  // Filled in by hand because asset name and checksum line must carry the folder build's name;
  // otherwise the chain of digest and signature is the same as for a zipapp.
  ReleaseFiles files;
  files.asset_name = support.self_contained_asset;
  files.asset = asset;
  files.sums = testing::sha256_hex(asset) + "  " + support.self_contained_asset + "\n";
  files.signature = signer_->sign(files.sums);
  publish(kNew, files);
  UpdaterConfig without_python = config();
  // An empty interpreter is what makes the updater choose the self-contained asset.
  without_python.python.clear();
  const auto outcome = YtdlpUpdater(without_python).update("", {});
  ASSERT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  const auto current = YtdlpUpdater(without_python).current();
  ASSERT_TRUE(current);
  // The program stands alone in the command, with no interpreter in front of it as a zipapp has.
  EXPECT_EQ(current->command.argv,
            std::vector<std::string>{(root() / "versions" / kNew / support.self_contained_program).string()});
  EXPECT_EQ(version_printed(current->command), kNew);
  // The program cannot do without its neighbours, so the whole archive has to be unpacked and not
  // just the one file.
  EXPECT_TRUE(fs::exists(root() / "versions" / kNew / "_internal" / "base_library.zip"));
}

// Root only: a full disk is a small tmpfs mounted for the test.
TEST_F(YtdlpUpdaterTest, FullDiskKeepsTheCopyInUse) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; CI runs as root";
  const testing::TempFolder mount_point;
  // Declared after mount_point, so it is destroyed first, while the folder it is mounted on still
  // exists.
  const testing::SmallTmpfs small_disk(mount_point.path(), "1m");
  ASSERT_TRUE(small_disk.mounted());
  UpdaterConfig small = config();
  small.root = mount_point.path() / "yt-dlp";
  {
    const testing::TempFolder picked;
    // The small zipapp fits in the megabyte, which gives the full disk a working copy to spare.
    const ReleaseFiles files = testing::signed_release(testing::zipapp_of_version(kOld), *signer_);
    testing::write_whole_file(picked.path() / "yt-dlp", files.asset);
    testing::write_whole_file(picked.path() / "SHA2-256SUMS", files.sums);
    testing::write_whole_file(picked.path() / "SHA2-256SUMS.sig", files.signature);
    const auto outcome = YtdlpUpdater(small).install_from_files(
        picked.path() / "yt-dlp", picked.path() / "SHA2-256SUMS", picked.path() / "SHA2-256SUMS.sig", "");
    EXPECT_EQ(outcome.status, Status::installed) << outcome.message << " " << outcome.detail;
  }
  // Three megabytes do not fit in one.
  publish(kNew, testing::signed_release(testing::read_whole_file(VELMO_TEST_YTDLP_ZIPAPP), *signer_));
  const auto outcome = YtdlpUpdater(small).update(kOld, {});
  EXPECT_EQ(outcome.status, Status::failed);
  EXPECT_EQ(outcome.message, "磁盘空间不足，未安装") << outcome.detail;
  const auto current = YtdlpUpdater(small).current();
  ASSERT_TRUE(current);
  EXPECT_EQ(version_printed(current->command), kOld);
  // The partial work must be removed after the failure too, or the disk would stay full.
  EXPECT_EQ(names_in(small.root / "incoming"), std::vector<std::string>{});
  EXPECT_EQ(names_in(small.root / "versions"), std::vector<std::string>{kOld});
}

// An install killed outright at each of its steps: the copy in use stays whole and
// runs (or, once the pointer is switched, the new one does), no half copy is ever
// named, and the next start's cleaning leaves only what the pointer names.
TEST_F(YtdlpUpdaterTest, KilledAtEveryStepLeavesAWholeCopyInUse) {
  install_in_use(kOld);
  publish(kNew, testing::signed_release(testing::zipapp_of_version(kNew), *signer_));
  const testing::TempFolder saved;
  fs::copy(root(), saved.path() / "yt-dlp", fs::copy_options::recursive);
  // In the order an install reaches them. The helper prints the name of the step at which it is
  // killed, so step n must print steps[n - 1].
  const std::vector<std::string> steps{"work_folder",     "downloaded", "verified", "unpacked", "compiled",
                                       "version_checked", "sealed",     "moved",    "switched"};
  // One round more than there are steps: with 9 names the tenth run finds no step to die at and
  // must finish normally.
  for (std::size_t n = 1; n <= steps.size() + 1; ++n) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    // An earlier round may have switched the pointer or left files behind, so each one starts
    // again from the saved copy.
    fs::remove_all(root());
    fs::copy(saved.path() / "yt-dlp", root(), fs::copy_options::recursive);
    // A separate program does the install because SIGKILL cannot be caught and would end the test
    // itself. It gets the host, the key and the root as arguments to work on the same state.
    auto run = platform::run_captured(
        {VELMO_TEST_INSTALL_KILLER, root().string(), host_->ca_file().string(), std::to_string(host_->port()),
         signer_->public_key_file().string(), testing::test_python(), kOld, std::to_string(n)},
        std::chrono::seconds(120), 0);
    const auto* captured = std::get_if<platform::CapturedRun>(&run);
    ASSERT_NE(captured, nullptr);
    if (n <= steps.size()) {
      // A process ended by a signal is reported with the negated signal number, which tells it
      // from an ordinary exit status.
      EXPECT_EQ(captured->exit_status, -SIGKILL) << captured->out << captured->err;
      EXPECT_EQ(captured->out, steps[n - 1] + "\n");
    } else {
      EXPECT_EQ(captured->exit_status, 0) << captured->out << captured->err;
    }
    // True for rounds 9 and 10. In round 8, "moved", the new folder is already in versions/ but
    // the pointer still names kOld, so kOld is the copy in use.
    const bool switched = n >= steps.size();
    YtdlpUpdater updater(config());
    const auto current = updater.current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->version, switched ? kNew : kOld);
    EXPECT_EQ(version_printed(current->command), current->version);
    // In round 8 this has to delete a complete kNew that nothing points at. From round 9 on kNew
    // is current and kOld is kept as the previous copy.
    updater.clean_leftovers();
    EXPECT_FALSE(fs::exists(root() / "incoming"));
    const std::vector<std::string> kept =
        switched ? std::vector<std::string>{kOld, kNew} : std::vector<std::string>{kOld};
    EXPECT_EQ(names_in(root() / "versions"), kept);
    // Asked again because cleaning must not change which copy is in use.
    EXPECT_EQ(updater.current()->version, current->version);
  }
}

}  // namespace
}  // namespace velmo
