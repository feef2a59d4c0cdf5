// The faults of "take the newest entry of the folder" and of an unescaped output
// folder, each shown with the real yt-dlp in the situation that provokes it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "job_run.hpp"
#include "loopback_server.hpp"
#include "text/unicode_text.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRate = "40000";
// 2020-01-01 00:00:00 UTC: older than any file a test writes.
constexpr const char* kOldLastModified = "1577836800";

// A file the tool has nothing to do with, written just before the job starts, so
// that it is the newest entry of the folder.
fs::path write_decoy(const std::string& folder) {
  fs::create_directories(folder);
  fs::path decoy = fs::path(folder) / "unrelated newer file.txt";
  std::ofstream(decoy) << "not a download\n";
  return decoy;
}

// The successful end of a job whose result is `file` in `folder`.
void expect_finished_with(const JobRecord& record, const std::string& folder, const std::string& file) {
  ASSERT_GE(record.calls.size(), 3u);
  const auto* item = as_item(record.calls.back());
  ASSERT_NE(item, nullptr) << record.scripts.back();
  const auto bytes = fs::file_size(fs::path(folder) / file);
  EXPECT_EQ(*item, (HistoryItem{file, expected_size_text(bytes), item->time, folder, folder + "/" + file}));
  EXPECT_EQ(words(*as_report(record.calls[record.calls.size() - 2])),
            (ProgressReport{100, "✅ 下载完成", file + " · " + expected_size_text(bytes), "", ""}));
}

// The folder turns read-only while the job probes. Tests run as root, which ignores
// permission bits, so the folder is made immutable instead; root obeys that.
TEST(RealToolFaults, FolderMadeReadOnlyDuringTheJobEndsWithTheToolsError) {
  TempFolder temp;
  const std::string folder = temp / "locked";
  fs::create_directories(folder);
  LoopbackServer server(shared_media_folder(), {"--rate", kRate});
  JobHarness harness;

  ASSERT_TRUE(harness.api().jobs().download(server.url("single.mp4"), false, folder).ok);
  const std::string lock = "chattr +i '" + folder + "'";
  if (std::system(lock.c_str()) != 0) GTEST_SKIP() << "chattr +i is not available here";
  const bool ended = harness.wait_for_job_ends(1, kJobLimit);
  const std::string unlock = "chattr -i '" + folder + "'";
  ASSERT_EQ(std::system(unlock.c_str()), 0);
  ASSERT_TRUE(ended);

  auto calls = parse_page_calls(harness.scripts());
  ASSERT_TRUE(calls.has_value());
  const auto* last = as_report(calls->back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->pct, Percent(0));
  EXPECT_EQ(last->phase, "❌ 下载失败");
  EXPECT_TRUE(last->detail.starts_with("ERROR:")) << last->detail;
  EXPECT_TRUE(visible_entries(folder).empty());
}

TEST(RealToolFaults, PercentSignsInTheFolderNameAreKeptLiterally) {
  TempFolder temp;
  const std::string folder = temp / "100%(id)s";
  LoopbackServer server(shared_media_folder(), {"--rate", kRate});
  JobHarness harness;

  JobRecord record = run_job(harness, server.url("single.mp4"), false, folder);
  ASSERT_TRUE(record.ended);

  EXPECT_EQ(visible_entries(temp.path()), std::vector<std::string>{"100%(id)s"});
  EXPECT_EQ(visible_entries(folder), std::vector<std::string>{"single.mp4"});
  expect_finished_with(record, folder, "single.mp4");
}

TEST(RealToolFaults, AudioResultIsTheMp3ThatKeepsTheServersOldTime) {
  TempFolder temp;
  const std::string folder = temp / "out";
  const fs::path decoy = write_decoy(folder);
  LoopbackServer server(shared_media_folder(), {"--rate", kRate, "--last-modified", kOldLastModified});
  JobHarness harness;

  JobRecord record = run_job(harness, server.url("single.mp4"), true, folder);
  ASSERT_TRUE(record.ended);

  const fs::path mp3 = fs::path(folder) / "single.mp3";
  ASSERT_TRUE(fs::is_regular_file(mp3));
  // What makes the newest entry the wrong answer here.
  EXPECT_LT(fs::last_write_time(mp3), fs::last_write_time(decoy));
  expect_finished_with(record, folder, "single.mp3");
}

struct FailedRunCase {
  std::string name;
  std::vector<std::string> server_options;
  std::string error_mentions;
};

void PrintTo(const FailedRunCase& c, std::ostream* out) { *out << c.name; }

// Both fail after a successful probe: the media is gone (404) by the time the
// download asks for it, or every response breaks off at the same offset.
const FailedRunCase kFailedRuns[] = {
    {"MediaGoneAfterProbe", {"--rate", kRate, "--serve-limit", "1"}, "HTTP Error 404"},
    {"LinkDiesMidway", {"--rate", kRate, "--cut-at", "20000"}, "Did not get any data blocks"},
};

class RealToolFailedRun : public ::testing::TestWithParam<FailedRunCase> {};

TEST_P(RealToolFailedRun, ReportsTheToolsErrorLineNotAnOlderFile) {
  const FailedRunCase& c = GetParam();
  TempFolder temp;
  const std::string folder = temp / "out";
  write_decoy(folder);
  LoopbackServer server(shared_media_folder(), c.server_options);
  JobHarness harness;

  JobRecord record = run_job(harness, server.url("single.mp4"), false, folder);
  ASSERT_TRUE(record.ended);

  ASSERT_GE(record.calls.size(), 4u);
  EXPECT_EQ(*as_report(record.calls[1]), found_report("single", "NA", "NA"));
  EXPECT_EQ(words(*as_report(record.calls[2])), command_report(false));
  std::string detail = expect_failed_job(record, "❌ 下载失败");
  EXPECT_TRUE(detail.starts_with("ERROR:")) << detail;
  EXPECT_NE(detail.find(c.error_mentions), std::string::npos) << detail;
  EXPECT_LE(text::code_point_count(detail), 150u);
}

INSTANTIATE_TEST_SUITE_P(Loopback, RealToolFailedRun, ::testing::ValuesIn(kFailedRuns),
                         [](const auto& info) { return info.param.name; });

// PATH for the rest of the test; the old value comes back afterwards.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (old_) {
      ::setenv("PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(RealToolFaults, VideoWithoutFfmpegLeavesTwoStreamsAndFailsWithTheMergeWarning) {
  TempFolder temp;
  const std::string folder = temp / "out";
  // yt-dlp and its interpreter, and no ffmpeg anywhere on PATH.
  const fs::path bin = temp.path() / "bin";
  fs::create_directories(bin);
  fs::create_symlink(VELMO_E2E_YT_DLP, bin / "yt-dlp");
  fs::create_symlink(VELMO_E2E_PYTHON, bin / "python3");
  LoopbackServer server(shared_media_folder(), {"--rate", kRate});
  ScopedPath path(bin.string());
  JobHarness harness("yt-dlp");

  JobRecord record = run_job(harness, server.url("manifest.mpd"), false, folder);
  ASSERT_TRUE(record.ended);

  EXPECT_EQ(visible_entries(folder), (std::vector<std::string>{"manifest.f137.mp4", "manifest.f140.m4a"}));
  std::string detail = expect_failed_job(record, "❌ 下载失败");
  EXPECT_TRUE(detail.starts_with("WARNING:")) << detail;
  EXPECT_NE(detail.find("merging"), std::string::npos) << detail;
  EXPECT_NE(detail.find("ffmpeg"), std::string::npos) << detail;
  // Both streams were fetched and shown on the page before the failure.
  int streams = 0;
  for (const auto& call : record.calls) {
    if (const auto* report = as_report(call); report && report->detail.starts_with("正在下载")) ++streams;
  }
  EXPECT_EQ(streams, 2);
}

}  // namespace
}  // namespace velmo::e2e
