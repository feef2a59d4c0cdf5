// Whole download jobs with the real yt-dlp and ffmpeg against the loopback media
// server: what lands on disk, the finished item, and every call the page receives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>

#include "job_run.hpp"
#include "loopback_server.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;

struct Stream {
  std::string label;
  std::string file;
};

struct SuccessCase {
  std::string name;
  std::string media;  // served file
  bool audio;
  std::string title;  // what the probe finds
  std::string resolution;
  std::vector<Stream> streams;                    // announced in this order
  std::optional<ProgressReport> post_processing;  // the 96 report, when there is one
  std::string result;                             // file name on disk
  std::vector<std::string> result_streams;        // its streams' kinds
};

void PrintTo(const SuccessCase& c, std::ostream* out) { *out << c.name; }

const ProgressReport kMerge{96, "🔗 合并音视频…", "调用 ffmpeg 合并视频流与音频流", "", ""};
const ProgressReport kExtract{96, "🎵 提取音频…", "调用 ffmpeg 转换为 MP3", "", ""};

// yt-dlp's names: the title is the served file's name without its extension, and
// a double quote in it becomes U+FF02 in the file name.
const SuccessCase kCases[] = {
    {"SingleFileVideoWithOddTitle",
     "测试 视频 \"引号' 100%.mp4",
     false,
     "测试 视频 \"引号' 100%",
     "NA",
     {{"视频流", "测试 视频 ＂引号' 100%.mp4"}},
     std::nullopt,
     "测试 视频 ＂引号' 100%.mp4",
     {"video", "audio"}},
    {"DashTwoStreamsMerged",
     "manifest.mpd",
     false,
     "manifest",
     "320x240",
     {{"视频流", "manifest.f137.mp4"}, {"音频流", "manifest.f140.m4a"}},
     kMerge,
     "manifest.mp4",
     {"video", "audio"}},
    {"AudioOnlyToMp3",
     "single.mp4",
     true,
     "single",
     "NA",
     {{"视频流", "single.mp4"}},
     kExtract,
     "single.mp3",
     {"audio"}},
};

// The stages of one job in the order they must come.
enum class Stage { Announce, Found, Command, Download, PostProcess, Verify, Done, Item, Unknown };

Stage stage_of(const PageCall& call) {
  const auto* report = as_report(call);
  if (report == nullptr) return Stage::Item;
  if (report->pct == Percent(2)) return Stage::Announce;
  if (report->phase.starts_with("📺")) return Stage::Found;
  if (report->detail == "正在调用 yt-dlp 下载") return Stage::Command;
  if (report->detail.starts_with("正在下载") || report->detail.starts_with("整体进度")) return Stage::Download;
  if (report->pct == Percent(96)) return Stage::PostProcess;
  if (report->pct == Percent(98)) return Stage::Verify;
  if (report->pct == Percent(100)) return Stage::Done;
  return Stage::Unknown;
}

// The overall percentage as the phase text shows it: no decimals, halves to even.
std::string whole(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// The calls between the command report and the 98 report: one destination report
// per stream, its percentages on that stream's part of the scale, then the
// post-processing report.
void check_download_reports(const std::vector<PageCall>& calls, const SuccessCase& c) {
  const std::string phase = phase_text(c.audio);
  const std::regex speed_form(R"([\d.]+\s*[KM]iB/s)");
  const std::regex eta_form(R"([\d:]+)");
  std::size_t stream = 0;
  std::vector<int> percentages_per_stream(c.streams.size(), 0);
  std::vector<ProgressReport> post_processing;
  bool saw_speed = false;
  for (const auto& call : calls) {
    const auto* report = as_report(call);
    if (report == nullptr) continue;
    Stage stage = stage_of(call);
    if (stage == Stage::PostProcess) {
      post_processing.push_back(words(*report));
    } else if (stage == Stage::Download && report->detail.starts_with("正在下载")) {
      ASSERT_LT(stream, c.streams.size()) << "more streams than expected: " << report->detail;
      const Stream& expected = c.streams[stream++];
      EXPECT_EQ(words(*report), (ProgressReport{stream == 1 ? 5 : 50, phase + "…",
                                                "正在下载" + expected.label + ": " + expected.file, "", ""}));
    } else if (stage == Stage::Download) {
      ASSERT_GT(stream, 0u) << "a percentage before the first stream";
      ASSERT_TRUE(std::holds_alternative<double>(report->pct)) << "a percentage is written as a double";
      double show = std::get<double>(report->pct);
      double low = stream == 1 ? 5 : 50;
      EXPECT_GE(show, low);
      EXPECT_LE(show, low + 45);
      EXPECT_EQ(report->phase, phase + "… " + whole(show) + "%");
      EXPECT_EQ(report->detail, "整体进度 " + whole(show) + "%");
      if (!report->speed.empty()) {
        EXPECT_TRUE(std::regex_match(report->speed, speed_form)) << report->speed;
      }
      if (!report->eta.empty()) {
        EXPECT_TRUE(std::regex_match(report->eta, eta_form)) << report->eta;
      }
      saw_speed = saw_speed || (!report->speed.empty() && !report->eta.empty());
      ++percentages_per_stream[stream - 1];
    }
  }
  EXPECT_EQ(stream, c.streams.size()) << "streams announced";
  for (std::size_t i = 0; i < percentages_per_stream.size(); ++i) {
    EXPECT_GE(percentages_per_stream[i], 2) << "progress lines of stream " << i + 1;
  }
  EXPECT_TRUE(saw_speed) << "no report carried both a speed and a time left";
  std::vector<ProgressReport> expected_post;
  if (c.post_processing) expected_post.push_back(*c.post_processing);
  EXPECT_EQ(post_processing, expected_post);
}

class RealDownload : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(RealDownload, FileItemAndEveryPageCallInOrder) {
  const SuccessCase& c = GetParam();
  TempFolder temp;
  const std::string folder = temp / "out";
  LoopbackServer server(shared_media_folder(), {"--rate", "40000"});
  JobHarness harness;

  JobRecord record = run_job(harness, server.url(c.media), c.audio, folder);
  ASSERT_TRUE(record.ended);
  ASSERT_GE(record.calls.size(), 7u);

  // On disk: the one finished file, nothing left over.
  const fs::path result = fs::path(folder) / c.result;
  ASSERT_TRUE(fs::is_regular_file(result)) << result;
  const auto bytes = fs::file_size(result);
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(visible_entries(folder), std::vector<std::string>{c.result});
  EXPECT_EQ(stream_types(result), c.result_streams);

  // The first three stages and the last three, exactly.
  const auto& calls = record.calls;
  EXPECT_EQ(record.scripts[0], announce_script(record.id));
  EXPECT_EQ(*as_report(calls[1]), found_report(c.title, "NA", c.resolution));
  EXPECT_EQ(words(*as_report(calls[2])), command_report(c.audio));
  const std::size_t n = calls.size();
  ASSERT_NE(as_report(calls[n - 3]), nullptr);
  ASSERT_NE(as_report(calls[n - 2]), nullptr);
  EXPECT_EQ(words(*as_report(calls[n - 3])), (ProgressReport{98, "✅ 验证文件…", "检查下载结果", "", ""}));
  const std::string size = expected_size_text(bytes);
  EXPECT_EQ(words(*as_report(calls[n - 2])), (ProgressReport{100, "✅ 下载完成", c.result + " · " + size, "", ""}));

  // The finished item: exactly one, last, and the literal of the expected item.
  const auto* item = as_item(calls[n - 1]);
  ASSERT_NE(item, nullptr) << record.scripts.back();
  EXPECT_TRUE(is_clock_text_between(item->time, record.started, record.finished)) << item->time;
  const HistoryItem expected{c.result, size, item->time, folder, folder + "/" + c.result};
  EXPECT_EQ(record.scripts.back(), render_page_call(expected, record.id));
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const PageCall& call) { return as_item(call) != nullptr; }),
            1);

  // Between: streams, percentages and post-processing from the tool's own output.
  check_download_reports(std::vector<PageCall>(calls.begin() + 3, calls.end() - 3), c);

  // Stages never go back, and neither does the overall percentage.
  for (std::size_t i = 1; i < n; ++i) {
    EXPECT_NE(stage_of(calls[i]), Stage::Unknown) << record.scripts[i];
    EXPECT_LE(stage_of(calls[i - 1]), stage_of(calls[i])) << record.scripts[i - 1] << "\n" << record.scripts[i];
    const auto* before = as_report(calls[i - 1]);
    const auto* now = as_report(calls[i]);
    if (before && now) {
      EXPECT_LE(pct_value(*before), pct_value(*now)) << record.scripts[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Loopback, RealDownload, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmo::e2e
