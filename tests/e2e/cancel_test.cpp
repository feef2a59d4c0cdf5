// Cancelling a job at each of its stages, with the real yt-dlp and ffmpeg on the
// loopback server: the one cancelled report, nothing after it, no process left,
// none of the job's files left, and every file that is not the job's untouched.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "job_run.hpp"
#include "loopback_server.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kOtherMedia = "测试 视频 \"引号' 100%.mp4";
constexpr const char* kOtherResult = "测试 视频 ＂引号' 100%.mp4";

// A stand-in ffmpeg that passes every run to the real one except the merge or the
// extraction: that one creates its output file, notes its pid and waits, so a
// cancel lands in the middle of it.
fs::path write_holding_ffmpeg(const fs::path& folder, const fs::path& pid_file) {
  fs::create_directories(folder);
  std::ofstream script(folder / "ffmpeg");
  script << "#!/bin/sh\n"
            "for a; do\n"
            "  case \"$a\" in\n"
            "    file:*.temp.mp4|file:*.mp3) : > \"${a#file:}\"; echo $$ > '"
         << pid_file.string()
         << "'; exec sleep 30 ;;\n"
            "  esac\n"
            "done\n"
            "exec /usr/bin/ffmpeg \"$@\"\n";
  script.close();
  fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
  fs::create_symlink("/usr/bin/ffprobe", folder / "ffprobe");
  return folder / "ffmpeg";
}

// Live processes whose command line holds `needle`.
std::vector<int> processes_naming(const std::string& needle) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] < '0' || name[0] > '9') continue;
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (cmdline.find(needle) != std::string::npos && !process_is_gone(std::stoi(name)))
      found.push_back(std::stoi(name));
  }
  return found;
}

// The job's own calls, read back.
std::vector<ProgressReport> reports_of(const std::vector<std::string>& scripts, JobId job, int* items) {
  std::vector<ProgressReport> reports;
  *items = 0;
  for (const auto& script : scripts) {
    auto call = parse_numbered_call(script);
    EXPECT_TRUE(call.has_value()) << script;
    if (!call || call->job != job) continue;
    if (const auto* report = as_report(call->call)) {
      reports.push_back(*report);
    } else {
      ++*items;
    }
  }
  return reports;
}

bool job_shows(const std::vector<std::string>& scripts, JobId job, const std::string& text) {
  for (const auto& script : scripts) {
    auto call = parse_numbered_call(script);
    if (call && call->job == job && script.find(text) != std::string::npos) return true;
  }
  return false;
}

struct CancelCase {
  std::string name;
  std::string media;
  bool audio;
  std::string title;
  std::vector<std::string> wait_for;  // texts the job has shown when it is cancelled
  bool hold_post_processing;          // the stand-in ffmpeg holds the merge or extraction
  std::string must_not_show;          // a text of a later stage, absent when cancelled
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

const CancelCase kCases[] = {
    {"DuringTheProbe", "manifest.mpd", false, "manifest", {"🔍 正在解析视频信息…"}, false, "📺 已找到"},
    {"DuringTheVideoStream", "manifest.mpd", false, "manifest", {"正在下载视频流", "整体进度"}, false, "音频流"},
    {"DuringTheAudioStream", "manifest.mpd", false, "manifest", {"正在下载音频流"}, false, "合并"},
    {"DuringTheMerge", "manifest.mpd", false, "manifest", {"🔗 合并音视频…"}, true, "验证"},
    {"DuringTheExtraction", "single.mp4", true, "single", {"🎵 提取音频…"}, true, "验证"},
};

class CancelRealJob : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelRealJob, EndsWithOneReportAndTakesAwayOnlyItsOwnFiles) {
  const CancelCase& c = GetParam();
  TempFolder temp;
  const fs::path folder = temp.path() / "out";
  fs::create_directories(folder);
  const fs::path held_pid = temp.path() / "held.pid";
  const fs::path ffmpeg = write_holding_ffmpeg(temp.path() / "bin", held_pid);
  LoopbackServer server(shared_media_folder(), {"--rate", "30000"});
  // The audio command names no ffmpeg, so yt-dlp finds the stand-in on PATH.
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  if (c.audio) ::setenv("PATH", (ffmpeg.parent_path().string() + ":" + saved_path).c_str(), 1);
  struct RestorePath {
    std::string path;
    ~RestorePath() { ::setenv("PATH", path.c_str(), 1); }
  } restore{saved_path};
  JobHarness harness(ytdlp_under_test(), std::chrono::seconds(120), c.hold_post_processing ? ffmpeg.string() : "");

  // Decoys: an earlier finished file of the same title, an unrelated partial file.
  const std::map<std::string, std::string> decoys{{c.title + ".webm", "earlier download"},
                                                  {"unrelated.mp4.part", "someone else's"}};
  for (const auto& [name, content] : decoys) std::ofstream(folder / name) << content;

  // Another job downloading into the same folder meanwhile.
  auto other = harness.api().jobs().download(server.url(kOtherMedia), false, folder.string());
  ASSERT_TRUE(other.ok && other.id);
  ASSERT_TRUE(
      harness.wait_until([&](const auto& scripts) { return job_shows(scripts, *other.id, "正在下载视频流"); }, 60s));

  auto answer = harness.api().jobs().download(server.url(c.media), c.audio, folder.string());
  ASSERT_TRUE(answer.ok && answer.id);
  const JobId job = *answer.id;
  ASSERT_TRUE(harness.wait_until(
      [&](const auto& scripts) {
        for (const auto& text : c.wait_for)
          if (!job_shows(scripts, job, text)) return false;
        return true;
      },
      60s));
  if (c.hold_post_processing) {
    for (int i = 0; i < 1000 && !fs::exists(held_pid); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(held_pid)) << "the stand-in ffmpeg never started";
  }
  EXPECT_GE(harness.api().running_jobs(), 1u);
  EXPECT_TRUE(harness.api().jobs().cancel(job));
  int items_at_cancel = 0;
  const std::size_t calls_at_cancel = reports_of(harness.scripts(), job, &items_at_cancel).size();

  // Ended, with no process of the job left.
  EXPECT_FALSE(harness.api().jobs().cancel(job)) << "a second cancel of the same job";
  EXPECT_TRUE(processes_naming(server.url(c.media)).empty());
  EXPECT_TRUE(processes_naming((folder / (c.title + ".")).string()).empty());
  if (c.hold_post_processing) {
    int pid = 0;
    std::ifstream(held_pid) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(process_is_gone(pid)) << "the held ffmpeg";
  }

  // The other job goes on to its own end, its files intact.
  ASSERT_TRUE(harness.wait_until(
      [&](const auto& scripts) {
        int items = 0;
        reports_of(scripts, *other.id, &items);
        return items == 1;
      },
      60s));
  for (int i = 0; i < 500 && harness.api().running_jobs() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(harness.api().running_jobs(), 0u);

  int items = 0;
  auto reports = reports_of(harness.scripts(), job, &items);
  EXPECT_EQ(items, 0);
  EXPECT_EQ(items_at_cancel, 0);
  EXPECT_EQ(reports.size(), calls_at_cancel) << "a report after the cancel";
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(words(reports.back()), (ProgressReport{0, "⏹ 已取消", "", "", ""}));
  EXPECT_EQ(reports.back().stage, JobStage::cancelled);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), reports.back()), 1);
  for (const auto& report : reports) EXPECT_EQ(report.detail.find(c.must_not_show), std::string::npos) << report.detail;

  // Nothing of the job's is left; every other file is as it was.
  std::vector<std::string> expected{kOtherResult};
  for (const auto& [name, content] : decoys) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(visible_entries(folder), expected);
  for (const auto& [name, content] : decoys) {
    std::ifstream file(folder / name);
    std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, content) << name;
  }
  EXPECT_EQ(stream_types(folder / kOtherResult), (std::vector<std::string>{"video", "audio"}));
}

INSTANTIATE_TEST_SUITE_P(Real, CancelRealJob, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmo::e2e
