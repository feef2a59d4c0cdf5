/*
 * Checks how ProgressLineInterpreter turns single yt-dlp output lines into progress reports, or
 * into nothing for lines that carry no progress. An interpreter is built with the phase text to
 * show, and interpret() both reads and advances its count of download streams. That count picks
 * the label of a destination line and the scale of a percentage: 5 to 50 for the first stream, 50
 * to 95 for the second. Because of this state, a test either starts from a fresh interpreter or
 * feeds destination lines first.
 */
#include "engine/progress_lines.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/progress_patterns.hpp"

namespace velmo {
namespace {

const std::string kVideo = "⬇ 下载视频";
const std::string kAudio = "🎵 下载音频";

// A report of the download itself.
ProgressReport report(Percent pct, std::string phase, std::string detail, std::string speed = "",
                      std::string eta = "") {
  // The percentage keeps the type it was passed: 5 is stored as an int and 5.0 as a double.
  // Equality of std::variant tells these apart, so an expected report for a destination line needs
  // a whole number and one for a percentage line needs a double.
  return ProgressReport{
      pct, std::move(phase), std::move(detail), std::move(speed), std::move(eta), JobStage::downloading};
}

// A report of yt-dlp's work on the downloaded streams.
ProgressReport postprocessing(std::string phase, std::string detail) {
  // Post-processing lines carry no percentage, so their reports stand at a fixed 96, just above
  // the 95 where a second stream ends.
  return ProgressReport{96, std::move(phase), std::move(detail), "", "", JobStage::postprocessing};
}

// One line through a fresh interpreter whose stream count was first raised `streams` times.
std::optional<ProgressReport> after_streams(int streams, const std::string& line, const std::string& phase = kVideo) {
  ProgressLineInterpreter interpreter(phase);
  // The paths must differ, because a repeated destination does not count as a new stream. With
  // streams = 2 the lines name /o/s0 and /o/s1, and the reports they give are dropped.
  for (int i = 0; i < streams; ++i) interpreter.interpret("[download] Destination: /o/s" + std::to_string(i));
  return interpreter.interpret(line);
}

TEST(ProgressLines, SingleLinesOnAFreshJob) {
  struct Case {
    std::string line;
    std::optional<ProgressReport> expected;
  };
  // No stream has been counted yet in these rows, so a percentage p is placed at 5 + p * 0.45. For
  // 42.6 that is 24.17, which the report keeps unrounded while the text shows 24%. The expected
  // values repeat the formula because a shortened literal such as 24.2 would be a different
  // double. Where the speed has an unaccepted unit, it stays empty but the ETA of the same line is
  // still read.
  const Case cases[] = {
      // Real yt-dlp lines.
      {"[download] Destination: /tmp/out/clip.mp4", report(5, kVideo + "…", "正在下载视频流: clip.mp4")},
      {"[download]  42.6% of    4.69MiB at    1.44MiB/s ETA 00:01",
       report(5 + 42.6 * 0.45, kVideo + "… 24%", "整体进度 24%", "1.44MiB/s", "00:01")},
      {"[download]   0.0% of    4.69MiB at  Unknown B/s ETA Unknown", report(5.0, kVideo + "… 5%", "整体进度 5%")},
      {"[download] 100% of    4.69MiB in 00:00:03 at 1.43MiB/s",
       report(50.0, kVideo + "… 50%", "整体进度 50%", "1.43MiB/s")},
      {"[download]  12.5% of ~   5.70KiB at  256.00KiB/s ETA 00:07 (frag 1/7)",
       report(5 + 12.5 * 0.45, kVideo + "… 11%", "整体进度 11%", "256.00KiB/s", "00:07")},
      {"[download]  50.0% of 1.00MiB at  999.00B/s ETA 01:02:03",
       report(27.5, kVideo + "… 28%", "整体进度 28%", "", "01:02:03")},
      {"[download]  50.0% of 1.00GiB at  2.00GiB/s ETA 00:00",
       report(27.5, kVideo + "… 28%", "整体进度 28%", "", "00:00")},
      {"[download]    1.00KiB at  Unknown B/s (00:00:00)", std::nullopt},
      {"[Merger] Merging formats into \"/o/a.mp4\"", postprocessing("🔗 合并音视频…", "调用 ffmpeg 合并视频流与音频流")},
      {"[ExtractAudio] Destination: /o/a.mp3", postprocessing("🎵 提取音频…", "调用 ffmpeg 转换为 MP3")},
      {"[VideoConvertor] Converting video", postprocessing("🔄 转换格式…", "调用 ffmpeg 处理视频")},
      {"[MERGER] shouted", postprocessing("🔗 合并音视频…", "调用 ffmpeg 合并视频流与音频流")},
      {"[download] /o/a.mp4 has already been downloaded", std::nullopt},
      {"[FixupM4a] Correcting container of \"/o/a.m4a\"", std::nullopt},
      {"Deleting original file /o/a.f137.mp4 (pass -k to keep)", std::nullopt},
      {"[info] x: Downloading 1 format(s): 0", std::nullopt},
      {"[download]  11.1% of ~   7.28KiB at   13.16KiB/s ETA 00:00 (frag 0/9)",
       report(5 + 11.1 * 0.45, kVideo + "… 10%", "整体进度 10%", "13.16KiB/s", "00:00")},
      {"[download]   62.49KiB at    2.95KiB/s (00:00:21)", std::nullopt},
      {"[dashsegments] Total fragments: 9", std::nullopt},
      {"[download] Got error: Downloaded 30000 bytes, expected 63991 bytes. Retrying (1/10)...", std::nullopt},
      {"WARNING: You have requested merging of multiple formats but ffmpeg is not installed. The formats won't be "
       "merged",
       std::nullopt},
      {"ERROR: unable to download video data: HTTP Error 404: Not Found", std::nullopt},
      {"", std::nullopt},
      // Rounding of the shown whole number: halves to even on the exact double.
      {"[download] 43.33333333333333% x", report(5 + 43.33333333333333 * 0.45, kVideo + "… 24%", "整体进度 24%")},
      {"[download] 10% of", report(5 + 10 * 0.45, kVideo + "… 10%", "整体进度 10%")},  // 9.5 → 10
      // Destination marker letter case.
      {"[DOWNLOAD] DESTINATION: /o/x/y.mp4", report(5, kVideo + "…", "正在下载视频流: y.mp4")},
      {"[download] destination /o/dir/z.webm", report(5, kVideo + "…", "正在下载视频流: z.webm")},
      {"[download] Destination:   ", report(5, kVideo + "…", "正在下载视频流: ")},
      // A destination line is never also a percentage line.
      {"[download] Destination: /o/50% done.mp4", report(5, kVideo + "…", "正在下载视频流: 50% done.mp4")},
      // Unicode digits and white space in all three patterns.
      {"[download]\u3000\uff14\uff12.\uff16% at \uff11.\uff15MiB/s ETA \uff10\uff10:\uff10\uff11",
       report(5 + 42.6 * 0.45, kVideo + "… 24%", "整体进度 24%", "\uff11.\uff15MiB/s", "\uff10\uff10:\uff10\uff11")},
      {"[download]\u00a0\u0665\u0660%", report(27.5, kVideo + "… 28%", "整体进度 28%")},
      {"[download]\x1f"
       "7%",
       report(5 + 7 * 0.45, kVideo + "… 8%", "整体进度 8%")},
      // Patterns that must not match.
      {"[download]5%", std::nullopt},
      {"[download] 5.%", std::nullopt},
      {"[download] .5%", std::nullopt},
      {"[download] 5.5.5%", std::nullopt},
      {"[download] \u00b2%", std::nullopt},
      {"[download] \u200b5%", std::nullopt},
      // Percentages above 100 are not clamped.
      {"[download] 250% of x", report(5 + 250 * 0.45, kVideo + "… 118%", "整体进度 118%")},
      // The first matching marker wins; a later one can still match.
      {"[download] x [download] 20%", report(14.0, kVideo + "… 14%", "整体进度 14%")},
      // Speed needs KiB/s or MiB/s; blanks between number and unit are allowed.
      {"[download] 20% at 1.5 KiB/s", report(14.0, kVideo + "… 14%", "整体进度 14%", "1.5 KiB/s")},
      {"[download] 20% format at 3MiB/s", report(14.0, kVideo + "… 14%", "整体进度 14%", "3MiB/s")},
      {"[download] 20% ETA :", report(14.0, kVideo + "… 14%", "整体进度 14%", "", ":")},
  };
  for (const auto& c : cases) {
    // A new interpreter for each row keeps rows independent. With a shared one, the destination
    // rows would raise the stream count and shift the label and scale of the rows after them.
    ProgressLineInterpreter interpreter(kVideo);
    EXPECT_EQ(interpreter.interpret(c.line), c.expected) << c.line;
  }
}

// The label counts from one: with two streams already seen, the next destination is 流3. A
// destination starts at 5 only for the first stream and at 50 for every later one tested here.
TEST(ProgressLines, StreamCountDecidesLabelAndScale) {
  EXPECT_EQ(after_streams(1, "[download] Destination: C:/o/a.m4a"), report(50, kVideo + "…", "正在下载音频流: a.m4a"));
  EXPECT_EQ(after_streams(2, "[download] Destination: /o/b"), report(50, kVideo + "…", "正在下载流3: b"));
  EXPECT_EQ(after_streams(11, "[download] Destination: /o/c"), report(50, kVideo + "…", "正在下载流12: c"));
  // One counted stream is still the first half: 5 + 50 * 0.45 = 27.5, shown as 28.
  EXPECT_EQ(after_streams(1, "[download] 50%"), report(27.5, kVideo + "… 28%", "整体进度 28%"));
  // The second stream moves to the upper half: 50 + 50 * 0.45 = 72.5. The tie goes to the even
  // number, so 72 is shown, not 73.
  EXPECT_EQ(after_streams(2, "[download] 50%"), report(72.5, kVideo + "… 72%", "整体进度 72%"));
  // From three streams on, neither half's scale applies: 50% gives 50 and 100% gives 95, so
  // progress still stops short of the 96 used for post-processing.
  EXPECT_EQ(after_streams(3, "[download] 50%"), report(50.0, kVideo + "… 50%", "整体进度 50%"));
  EXPECT_EQ(after_streams(3, "[download] 100%"), report(95.0, kVideo + "… 95%", "整体进度 95%"));
  // Audio downloads label their first stream as video too.
  EXPECT_EQ(after_streams(0, "[download] Destination: /o/a.m4a", kAudio),
            report(5, kAudio + "…", "正在下载视频流: a.m4a"));
}

// Even a whole result such as 5 + 100 * 0.45 = 50 stays a double when it comes from a percentage
// line, while a destination's starting value is an int.
TEST(ProgressLines, PercentIsRenderedAsADoubleAndDestinationsAsWholeNumbers) {
  auto line = after_streams(0, "[download] 100%");
  // Stops the test when no report came back, since the next line dereferences the optional.
  ASSERT_TRUE(line);
  EXPECT_TRUE(std::holds_alternative<double>(line->pct));
  auto destination = after_streams(0, "[download] Destination: x");
  ASSERT_TRUE(destination);
  EXPECT_TRUE(std::holds_alternative<int>(destination->pct));
}

TEST(ProgressLines, JobsDoNotShareState) {
  ProgressLineInterpreter first(kVideo), second(kAudio);
  first.interpret("[download] Destination: /o/a");
  first.interpret("[download] Destination: /o/b");
  // The first interpreter has already counted two streams, so a shared count would make this 流3 at
  // 50 instead of the first stream at 5.
  EXPECT_EQ(second.interpret("[download] Destination: /o/c"), report(5, kAudio + "…", "正在下载视频流: c"));
  EXPECT_EQ(first.stream_index(), 2);
}

TEST(ProgressPatterns, HugeNumbersReadLikeAFloatConversion) {
  // Four hundred nines exceed the largest double, about 1.8e308, and the result must be infinity
  // rather than a failed match.
  EXPECT_EQ(find_download_percentage("[download] " + std::string(400, '9') + "%"),
            std::numeric_limits<double>::infinity());
  // The value is 1e-401, below the smallest positive double, so it becomes zero and still counts
  // as a percentage found.
  EXPECT_EQ(find_download_percentage("[download] 0." + std::string(400, '0') + "1%"), 0.0);
}

}  // namespace
}  // namespace velmo
