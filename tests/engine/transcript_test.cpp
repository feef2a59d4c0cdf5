// Whole recorded yt-dlp runs replayed through one job's output reader.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "engine/download_output.hpp"
#include "engine/progress_lines.hpp"

namespace velmo {
namespace {

// Keeps a copy of each progress report in order of arrival and ignores the other job events, which
// these tests do not look at.
struct Recorder : JobEvents {
  void progress(JobId, const ProgressReport& report) override { reports.push_back(report); }
  void add_item(JobId, const HistoryItem&) override {}
  void choose_parts(JobId, const PartsOffer&) override {}
  std::vector<ProgressReport> reports;
};

// What one replayed run left behind; final_file is empty when the run announced no finished file,
// as with the HTTP 404 recording.
struct Replay {
  std::vector<ProgressReport> reports;
  std::optional<std::string> final_file;
};

// Feeds a whole recording to a new DownloadOutput in one call, then finishes it before asking for
// the final file. A missing recording fails the check by name but does not stop here: the replay
// goes on with empty text, so later checks may fail too.
Replay replay(const std::string& name, const std::string& phase = "⬇ 下载视频") {
  std::ifstream file(std::string(VELMO_FIXTURES) + "/transcripts/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::stringstream content;
  content << file.rdbuf();
  Recorder recorder;
  DownloadOutput output(phase, recorder, 1);
  output.feed(content.str());
  output.finish();
  return {recorder.reports, output.announced().final_file()};
}

// Brings the int of a destination report and the double of a percentage report to one type, so
// that they can be compared in one sequence.
double pct(const ProgressReport& r) {
  return std::visit([](auto v) { return static_cast<double>(v); }, r.pct);
}

std::vector<double> pcts(const std::vector<ProgressReport>& reports) {
  std::vector<double> out;
  for (const auto& r : reports) out.push_back(pct(r));
  return out;
}

// Looks at the half-open range from `from` up to but not including `to`, which must not exceed the
// size. Equal neighbours pass, and so does a range of fewer than two values.
bool non_decreasing(const std::vector<double>& values, std::size_t from, std::size_t to) {
  for (std::size_t i = from + 1; i < to; ++i)
    if (values[i] < values[i - 1]) return false;
  return true;
}

TEST(Transcripts, TwoStreamsClimbThroughBothHalvesAndEndAtTheMerge) {
  auto run = replay("merged_video.txt");
  auto values = pcts(run.reports);
  // Also makes the index values.size() - 2 below valid.
  ASSERT_GE(values.size(), 10u);
  EXPECT_EQ(run.reports.front(),
            (ProgressReport{5, "⬇ 下载视频…", "正在下载视频流: manifest.f137.mp4", "", "", JobStage::downloading}));
  auto second = std::find_if(run.reports.begin(), run.reports.end(),
                             [](const ProgressReport& r) { return r.detail == "正在下载音频流: manifest.f140.m4a"; });
  ASSERT_NE(second, run.reports.end());
  // Index of the report that opens the second stream; it divides the run into its two halves.
  auto split = static_cast<std::size_t>(second - run.reports.begin());
  for (std::size_t i = 1; i < split; ++i) EXPECT_TRUE(values[i] >= 5 && values[i] <= 50) << values[i];
  // The last report is left out because the merge stands at 96, above this range.
  for (std::size_t i = split; i + 1 < values.size(); ++i) EXPECT_TRUE(values[i] >= 50 && values[i] <= 95) << values[i];
  EXPECT_TRUE(non_decreasing(values, 0, values.size()));
  // The first stream ends at 5 + 100 * 0.45 = 50, exactly where the second begins, so the bar does
  // not step back between them. The second ends at 50 + 45 = 95.
  EXPECT_EQ(values[split - 1], 50.0);
  EXPECT_EQ(values[values.size() - 2], 95.0);
  EXPECT_EQ(run.reports.back(),
            (ProgressReport{96, "🔗 合并音视频…", "调用 ffmpeg 合并视频流与音频流", "", "", JobStage::postprocessing}));
  EXPECT_EQ(run.final_file, "/OUT/manifest.mp4");
}

// An audio job has a single stream here, so the download stops at 50 and the next report is the
// extraction at 96. The first label still says video, because labels follow the stream count and
// not the kind of job.
TEST(Transcripts, AudioClimbsToHalfThenJumpsToExtraction) {
  auto run = replay("audio_mp3.txt", "🎵 下载音频");
  auto values = pcts(run.reports);
  EXPECT_EQ(run.reports.front(),
            (ProgressReport{5, "🎵 下载音频…", "正在下载视频流: single.mp4", "", "", JobStage::downloading}));
  EXPECT_TRUE(non_decreasing(values, 0, values.size()));
  EXPECT_EQ(values[values.size() - 2], 50.0);
  EXPECT_EQ(run.reports.back(),
            (ProgressReport{96, "🎵 提取音频…", "调用 ffmpeg 转换为 MP3", "", "", JobStage::postprocessing}));
  EXPECT_EQ(run.final_file, "/OUT/single.mp3");
}

// Counted independently of the interpreter: lines naming a new destination, "[download] …% of"
// lines and the post-processing lines that start a phase.
TEST(Transcripts, EveryRecordedRunGivesOneReportPerMeaningfulLine) {
  struct Case {
    const char* file;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"single_video.txt", "/OUT/single.mp4"},
      {"merged_video.txt", "/OUT/manifest.mp4"},
      {"fragmented_video.txt", "/OUT/fragmented.mp4"},
      {"fragmented_audio.txt", "/OUT/fragmented.mp3"},
      {"unknown_speed_video.txt", "/OUT/single.mp4"},
      {"no_length_video.txt", "/OUT/single.mp4"},
      {"retry_video.txt", "/OUT/single.mp4"},
      {"already_downloaded_video.txt", "/OUT/single.mp4"},
      {"http_404_video.txt", std::nullopt},
      {"no_ffmpeg_video.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    std::ifstream file(std::string(VELMO_FIXTURES) + "/transcripts/" + c.file);
    std::size_t meaningful = 0;
    std::set<std::string> destinations;  // a repeated destination is the same stream again
    for (std::string line; std::getline(file, line);) {
      // Asking for " of " as well as the percent sign leaves out download lines that merely
      // contain a percent sign.
      bool percentage = line.find("[download]") != std::string::npos && line.find('%') != std::string::npos &&
                        line.find(" of ") != std::string::npos;
      bool new_destination = false;
      if (auto at = line.find("[download] Destination:"); at != std::string::npos) {
        // insert() reports false for a text already in the set, so a retry that names the same
        // destination adds nothing to the count.
        new_destination = destinations.insert(line.substr(at)).second;
      }
      // The conditions are joined with ||, so a line adds at most one even if several of them
      // hold.
      meaningful += new_destination || percentage || line.starts_with("[Merger]") || line.starts_with("[ExtractAudio]");
    }
    // The audio recordings run with the default video phase as well; that is enough here, since
    // only the number of reports and the final file are compared.
    auto run = replay(c.file);
    EXPECT_EQ(run.reports.size(), meaningful) << c.file;
    EXPECT_EQ(run.final_file, c.result) << c.file;
  }
}

TEST(Transcripts, FragmentedAndUnknownSpeedLinesCarryWhatTheyHave) {
  auto run = replay("fragmented_video.txt");
  auto frag =
      std::find_if(run.reports.begin(), run.reports.end(), [](const ProgressReport& r) { return !r.speed.empty(); });
  ASSERT_NE(frag, run.reports.end());
  EXPECT_TRUE(frag->speed.ends_with("KiB/s")) << frag->speed;
  EXPECT_FALSE(frag->eta.empty());

  auto unknown = replay("unknown_speed_video.txt");
  ASSERT_GE(unknown.reports.size(), 2u);
  // Report 0 is the destination, so report 1 is the first that could carry a speed or an ETA.
  EXPECT_EQ(unknown.reports[1].speed, "");
  EXPECT_EQ(unknown.reports[1].eta, "");

  // Without a content length only the closing summary carries a percentage.
  auto no_length = replay("no_length_video.txt");
  ASSERT_EQ(no_length.reports.size(), 2u);
  EXPECT_EQ(no_length.reports[0].detail, "正在下载视频流: single.mp4");
  // The summary's 100% on the first stream's scale gives 5 + 45 = 50.
  EXPECT_EQ(pct(no_length.reports[1]), 50.0);
}

TEST(Transcripts, ARetryRepeatingTheDestinationStaysOnTheSameStream) {
  auto run = replay("retry_video.txt");
  ASSERT_GE(run.reports.size(), 20u);
  EXPECT_EQ(run.reports.front(),
            (ProgressReport{5, "⬇ 下载视频…", "正在下载视频流: single.mp4", "", "", JobStage::downloading}));
  // No second stream: the repeated line says nothing new, and the percentages after
  // it go on over the one stream's whole scale instead of jumping to the second half.
  for (std::size_t i = 1; i < run.reports.size(); ++i) {
    EXPECT_TRUE(run.reports[i].detail.starts_with("整体进度")) << run.reports[i].detail;
  }
  auto values = pcts(run.reports);
  EXPECT_TRUE(non_decreasing(values, 0, values.size()));
  // The threshold lies just under the first value expected after the retry: 48.5% gives 5 + 21.825
  // = 26.825. An earlier percentage above about 47.8% would be found instead and fail the
  // comparison.
  auto retry_at = std::find_if(values.begin(), values.end(), [](double v) { return v > 26.5; });
  ASSERT_NE(retry_at, values.end());
  EXPECT_EQ(*retry_at, 5 + 48.5 * 0.45) << "the first percentage after the retry";
  EXPECT_EQ(values.back(), 50.0);
}

TEST(Transcripts, ADestinationIsANewStreamOnlyForANewPath) {
  ProgressLineInterpreter interpreter("⬇ 下载视频");
  // The steps share one interpreter, so their order matters. The same 10.0% line gives 5 + 4.5 =
  // 9.5 on the first stream and 50 + 4.5 = 54.5 on the second, and the ties are shown as the even
  // 10 and 54.
  const std::pair<const char*, std::optional<ProgressReport>> steps[] = {
      {"[download] Destination: /o/a.f1.mp4",
       ProgressReport{5, "⬇ 下载视频…", "正在下载视频流: a.f1.mp4", "", "", JobStage::downloading}},
      {"[download] Destination: /o/a.f1.mp4", std::nullopt},
      {"[download]  10.0% of 1.00MiB at 1.00MiB/s ETA 00:01",
       ProgressReport{9.5, "⬇ 下载视频… 10%", "整体进度 10%", "1.00MiB/s", "00:01", JobStage::downloading}},
      {"[download] Destination: /o/a.f2.m4a",
       ProgressReport{50, "⬇ 下载视频…", "正在下载音频流: a.f2.m4a", "", "", JobStage::downloading}},
      {"[download] Destination: /o/a.f2.m4a", std::nullopt},
      {"[download]  10.0% of 1.00MiB at 1.00MiB/s ETA 00:01",
       ProgressReport{54.5, "⬇ 下载视频… 54%", "整体进度 54%", "1.00MiB/s", "00:01", JobStage::downloading}},
      // Another folder's file of the same name is another stream.
      {"[download] Destination: /p/a.f1.mp4",
       ProgressReport{50, "⬇ 下载视频…", "正在下载流3: a.f1.mp4", "", "", JobStage::downloading}},
  };
  for (const auto& [line, expected] : steps) EXPECT_EQ(interpreter.interpret(line), expected) << line;
}

}  // namespace
}  // namespace velmo
