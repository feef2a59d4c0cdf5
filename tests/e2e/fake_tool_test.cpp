// Whole jobs through the bridge with a stand-in yt-dlp, for what the real tool
// cannot be made to do: fail with a chosen text, hang, be missing, print chosen
// bytes and line ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_tool.hpp"
#include "job_run.hpp"
#include "text/unicode_text.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kFakeJobLimit = std::chrono::seconds(30);
// Title, duration and resolution in one line, as the probe prints them; the tests compare the
// found report with the same three values. The doubled backslash leaves the line feed to the
// shell's printf.
constexpr const char* kProbeFindsTitle = "printf 'fake title|3|640x360\\n'";

// Binary mode keeps CR and undecodable bytes as they are. The stream is a temporary, so the file
// is closed before the statement ends and a script can read it at once. The folder must exist: a
// failed open is not reported.
void write_bytes(const fs::path& file, std::string_view bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Single quotes stop the shell from splitting the path at blanks or expanding anything in it. The
// path itself must hold no single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// 2,000 code points over lines of 40, Chinese and ASCII mixed, so that cutting by
// bytes instead of code points shows.
std::u32string long_error_text() {
  // Exactly 40 code points (4 Chinese, 26 letters, 10 digits), so every line repeats the same
  // pattern and its 40th place, the final digit, is taken by the line feed. One line is 40 code
  // points but 48 bytes.
  const std::u32string alphabet = U"错误信息abcdefghijklmnopqrstuvwxyz0123456789";
  std::u32string text;
  for (std::size_t i = 0; i < 2000; ++i) text += i % 40 == 39 ? U'\n' : alphabet[i % alphabet.size()];
  return text;
}

std::string utf8(const std::u32string& text) {
  std::string out;
  for (char32_t cp : text) text::append_code_point(out, cp);
  return out;
}

// Characters 1,501 to 1,650, line feeds as blanks.
std::string expected_long_error_detail() {
  // The last 500 of the 2,000 code points begin at index 1500, and the report keeps the first 150
  // of them. Those hold 16 Chinese characters and so take 182 bytes; a cut at 150 bytes would come
  // out shorter.
  std::u32string part = long_error_text().substr(1500, 150);
  for (auto& cp : part) cp = cp == U'\n' ? U' ' : cp;
  return utf8(part);
}

// The two outputs are kept as raw bytes and go through files that the script prints with cat, so
// nothing in them has to survive shell quoting.
struct ProbeFailureCase {
  std::string name;
  std::string out;  // the probe's stdout and stderr bytes
  std::string err;
  std::string detail;
};

void PrintTo(const ProbeFailureCase& c, std::ostream* out) { *out << c.name; }

// Every line end becomes one blank, the final one included, so the expected details end in a
// blank. CRLF counts as one line end, not two. In the last case E4 B8 starts a three-byte
// character that never completes; dropping both bytes leaves the blanks on either side next to
// each other.
const ProbeFailureCase kProbeFailures[] = {
    {"StderrTailFirst150", "ignored on stdout\n", utf8(long_error_text()), expected_long_error_detail()},
    {"StdoutWhenStderrIsEmpty", "only on stdout\nsecond line\n", "", "only on stdout second line "},
    {"CrLfAndLoneCrAreLineFeeds", "", "ERROR: first\r\nsecond\rthird\n", "ERROR: first second third "},
    {"BadBytesDropped", "", "ERROR: bad\xff\xfe bytes \xe4\xb8 here\n", "ERROR: bad bytes  here "},
};

class FakeProbeFailure : public ::testing::TestWithParam<ProbeFailureCase> {};

TEST_P(FakeProbeFailure, ReportsTheCutErrorTextAndEnds) {
  const ProbeFailureCase& c = GetParam();
  TempFolder temp;
  write_bytes(temp.path() / "out.bin", c.out);
  write_bytes(temp.path() / "err.bin", c.err);
  // The exit status alone makes this a failed probe, whatever was printed. The download body would
  // print and exit with 9, so a job that went on after the failed probe would show more calls.
  const auto tool = write_fake_tool(
      temp.path() / "bin",
      "cat " + quoted(temp.path() / "out.bin") + "; cat " + quoted(temp.path() / "err.bin") + " >&2; exit 1",
      "echo 'must not run'; exit 9");
  JobHarness harness(tool.string());

  JobRecord record = run_job(harness, "https://example.invalid/v", false, temp / "out", kFakeJobLimit);
  ASSERT_TRUE(record.ended);

  // The announcement and the failure, nothing else: a third call would mean that the job carried
  // on.
  ASSERT_EQ(record.calls.size(), 2u) << record.scripts.back();
  EXPECT_EQ(record.scripts[0], announce_script(record.id));
  EXPECT_EQ(words(*as_report(record.calls[1])), (ProgressReport{0, "❌ 解析失败", c.detail, "", ""}));
}

INSTANTIATE_TEST_SUITE_P(Fake, FakeProbeFailure, ::testing::ValuesIn(kProbeFailures),
                         [](const auto& info) { return info.param.name; });

// The probe starts a sleeper in the background and waits for it, so two processes are alive when
// the limit passes. Both write down their ids beforehand, because killing the shell alone would
// leave the sleeper running.
TEST(FakeTool, HangingProbeIsKilledAtTheLimit) {
  TempFolder temp;
  const fs::path shell_pid = temp.path() / "shell.pid";
  const fs::path sleeper_pid = temp.path() / "sleeper.pid";
  const auto tool = write_fake_tool(
      temp.path() / "bin",
      "echo $$ > " + quoted(shell_pid) + "\nsleep 60 &\necho $! > " + quoted(sleeper_pid) + "\nwait", "exit 9");
  // The second argument is the probe's time limit, cut to one second here.
  JobHarness harness(tool.string(), 1s);

  const auto began = std::chrono::steady_clock::now();
  JobRecord record = run_job(harness, "https://example.invalid/v", false, temp / "out", kFakeJobLimit);
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(record.ended);

  // The lower bound shows that the probe was given its time, with 100 ms of slack; the upper one
  // lies far below the sleeper's 60 seconds, so the end came from the kill.
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 10s);
  ASSERT_EQ(record.calls.size(), 2u);
  EXPECT_EQ(record.scripts[0], announce_script(record.id));
  std::string detail = expect_failed_job(record, "❌ 异常");
  EXPECT_FALSE(detail.empty());

  // The probe and what it started are gone, not left behind.
  int shell = 0;
  // If a pid file is missing or empty, the read leaves the 0 in place and the assertions below
  // stop the test before a meaningless id is looked up.
  int sleeper = 0;
  std::ifstream(shell_pid) >> shell;
  std::ifstream(sleeper_pid) >> sleeper;
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(process_is_gone(shell));
  // The sleeper is the shell's child, not this process's, so its end may show a little later: it
  // gets up to 50 waits of 20 ms, one second in all.
  for (int i = 0; i < 50 && !process_is_gone(sleeper); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(process_is_gone(sleeper));
}

// Covers two ways a start can fail: no file at the path, and a file that exists but lacks the
// execute permission. The system's wording may differ, so only the detail's presence and its limit
// of 150 code points are checked.
TEST(FakeTool, ToolThatCannotBeStartedReportsAnException) {
  TempFolder temp;
  const fs::path not_executable = temp.path() / "yt-dlp";
  write_bytes(not_executable, "#!/bin/sh\nexit 0\n");
  // Replaces the whole mode, so no execute bit is left for anyone.
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

  for (const fs::path& tool : {temp.path() / "missing" / "yt-dlp", not_executable}) {
    SCOPED_TRACE(tool.string());
    // A new harness for each path, so the count of two calls starts from nothing both times.
    JobHarness harness(tool.string());
    JobRecord record = run_job(harness, "https://example.invalid/v", false, temp / "out", kFakeJobLimit);
    ASSERT_TRUE(record.ended);
    ASSERT_EQ(record.calls.size(), 2u);
    std::string detail = expect_failed_job(record, "❌ 异常");
    EXPECT_FALSE(detail.empty());
    EXPECT_LE(text::code_point_count(detail), 150u);
  }
}

// The download body runs after a probe that succeeds, so each case fails in the download stage.
struct FailedDownloadCase {
  std::string name;
  std::string download;  // the stand-in's download body
  std::string detail;
};

void PrintTo(const FailedDownloadCase& c, std::ostream* out) { *out << c.name; }

// 7 + 60 + 5 + 100 = 172 code points, so the cut at 150 keeps 78 of the final y's; a cut at 150
// bytes would keep only 68. It must stay above the table, whose initializer reads it, and free of
// single quotes, since it is pasted into a quoted echo.
const std::string kLongError = "ERROR: " + std::string(60, 'x') + "长长的错误" + std::string(100, 'y');

// The order of preference for the detail: the last ERROR line, from either output, even when a
// warning follows; then the last WARNING line; then the exit status. The last case shows that
// status 0 is no success when the announced file does not exist.
const FailedDownloadCase kFailedDownloads[] = {
    {"ErrorLineWinsOverLaterWarning",
     "echo \"[download] Destination: $out/partial.mp4\"\necho '[download]  10.0% of 1.00MiB at 1.00MiB/s ETA 00:09'\n"
     "echo 'ERROR: first error'\necho '" +
         kLongError + "' >&2\necho 'WARNING: after the error'\nexit 1",
     std::string(text::first_code_points(kLongError, 150))},
    {"LastWarningWhenNoError", "echo 'WARNING: one'\necho 'WARNING: two'\nexit 2", "WARNING: two"},
    {"ExitStatusWhenNothingWasSaid", "exit 3", "yt-dlp 退出码 3"},
    {"AnnouncedFileMissingDespiteExitZero", "echo \"[download] Destination: $out/never written.mp4\"\nexit 0",
     "yt-dlp 退出码 0"},
};

class FakeFailedDownload : public ::testing::TestWithParam<FailedDownloadCase> {};

// An unrelated file lies in the folder before the job starts. A job that took the newest entry as
// its result would report success with that file, so the failure report proves that it did not.
TEST_P(FakeFailedDownload, ReportsDownloadFailedNotTheNewestFile) {
  const FailedDownloadCase& c = GetParam();
  TempFolder temp;
  const std::string folder = temp / "out";
  fs::create_directories(folder);
  write_bytes(fs::path(folder) / "older download.mp4", "not this one");
  const auto tool = write_fake_tool(temp.path() / "bin", kProbeFindsTitle, c.download);
  JobHarness harness(tool.string());

  JobRecord record = run_job(harness, "https://example.invalid/v", false, folder, kFakeJobLimit);
  ASSERT_TRUE(record.ended);

  // Only a lower bound, because a body that announces a file or prints a percentage adds reports
  // between the command report and the failure.
  ASSERT_GE(record.calls.size(), 4u);
  EXPECT_EQ(*as_report(record.calls[1]), found_report("fake title", "3", "640x360"));
  EXPECT_EQ(words(*as_report(record.calls[2])), command_report(false));
  EXPECT_EQ(expect_failed_job(record, "❌ 下载失败"), c.detail);
}

INSTANTIATE_TEST_SUITE_P(Fake, FakeFailedDownload, ::testing::ValuesIn(kFailedDownloads),
                         [](const auto& info) { return info.param.name; });

TEST(FakeTool, SilentSuccessFallsBackOnTheNewestEntry) {
  TempFolder temp;
  const std::string folder = temp / "out";
  fs::create_directories(folder);
  write_bytes(fs::path(folder) / "b older.mp4", "x");
  // An hour back, so the two times differ however coarse the file system's clock is.
  fs::last_write_time(fs::path(folder) / "b older.mp4", fs::file_time_type::clock::now() - 1h);
  const auto tool = write_fake_tool(temp.path() / "bin", kProbeFindsTitle,
                                    "head -c 1048576 /dev/zero > \"$out/a newest.mp4\"\nexit 0");
  JobHarness harness(tool.string());

  JobRecord record = run_job(harness, "https://example.invalid/v", false, folder, kFakeJobLimit);
  ASSERT_TRUE(record.ended);

  // A silent download adds no stream or percentage reports, so the 100 report is the fifth call
  // and the item the sixth.
  ASSERT_EQ(record.calls.size(), 6u);
  EXPECT_EQ(words(*as_report(record.calls[4])), (ProgressReport{100, "✅ 下载完成", "a newest.mp4 · 1.0 MB", "", ""}));
  const auto* item = as_item(record.calls[5]);
  ASSERT_NE(item, nullptr);
  // The item's own time is put into the expected value, which leaves the clock out of the
  // comparison.
  EXPECT_EQ(*item, (HistoryItem{"a newest.mp4", "1.0 MB", item->time, folder, folder + "/a newest.mp4"}));
}

// Lines end in CRLF, a lone CR or LF, the last in nothing at all; undecodable
// bytes sit inside the file name, the title and just before a speed.
TEST(FakeTool, OutputLinesSplitAtEveryLineEndWithBadBytesDropped) {
  TempFolder temp;
  const std::string folder = temp / "out";
  // printf is used for its octal escapes. An escape takes at most three digits, so \3772.00MiB/s
  // is the byte FF followed by 2.00MiB/s. The file is written under the name without the bad
  // bytes, since that is the name the job looks for. The last line comes after it and has no line
  // end.
  const auto tool =
      write_fake_tool(temp.path() / "bin", "printf 'fake\\377 title|3|640x360\\r\\n'",
                      "printf '[download] Destination: %s/bad\\377name\\344\\270.mp4\\r\\n' \"$out\"\n"
                      "printf '[download]  10.0%% of 1.00MiB at  2.00MiB/s ETA 00:09\\r'\n"
                      "printf '[download]  50.0%% of 1.00MiB at \\3772.00MiB/s ETA 00:05\\r\\n\\r\\n\\r\\r'\n"
                      "printf '[download] 100%% of 1.00MiB in 00:00:01 at 1.00MiB/s\\n'\n"
                      "head -c 1048576 /dev/zero > \"$out/badname.mp4\"\n"
                      "printf '[download] 100.0%% of 1.00MiB at  3.00MiB/s ETA 00:00'");
  JobHarness harness(tool.string());

  JobRecord record = run_job(harness, "https://example.invalid/v", false, folder, kFakeJobLimit);
  ASSERT_TRUE(record.ended);

  const std::string phase = "⬇ 下载视频…";
  // One stream fills 5 to 50 of the scale: 10% gives 5 + 4.5 = 9.5, 50% gives 27.5 and 100% gives
  // 50. The empty lines between the CRs and LFs add no report. The first 100% line has no ETA, so
  // its time is empty; the second 50 report exists only if the unterminated last line is read.
  const std::vector<ProgressReport> expected_reports{
      ProgressReport{2, "🔍 正在解析视频信息…", "调用 yt-dlp 获取元数据", "", ""},
      found_report("fake title", "3", "640x360"),
      command_report(false),
      ProgressReport{5, phase, "正在下载视频流: badname.mp4", "", ""},
      ProgressReport{9.5, phase + " 10%", "整体进度 10%", "2.00MiB/s", "00:09"},
      ProgressReport{27.5, phase + " 28%", "整体进度 28%", "2.00MiB/s", "00:05"},
      ProgressReport{50.0, phase + " 50%", "整体进度 50%", "1.00MiB/s", ""},
      ProgressReport{50.0, phase + " 50%", "整体进度 50%", "3.00MiB/s", "00:00"},
      ProgressReport{98, "✅ 验证文件…", "检查下载结果", "", ""},
      ProgressReport{100, "✅ 下载完成", "badname.mp4 · 1.0 MB", "", ""},
  };
  ASSERT_EQ(record.calls.size(), expected_reports.size() + 1);
  for (std::size_t i = 0; i < expected_reports.size(); ++i) {
    const auto* report = as_report(record.calls[i]);
    ASSERT_NE(report, nullptr) << record.scripts[i];
    EXPECT_EQ(words(*report), words(expected_reports[i])) << "call " << i;
  }
  const auto* item = as_item(record.calls.back());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(*item, (HistoryItem{"badname.mp4", "1.0 MB", item->time, folder, folder + "/badname.mp4"}));
}

// A probe of many entries that the quick listing does not bear out (here it lists no
// parts at all) is run again to its end, and its entries are offered by their places:
// the site does not confirm them as parts of their own links.
TEST(FakeTool, PartsTheListingDoesNotBearOutComeFromTheWholeProbe) {
  TempFolder temp;
  const fs::path runs = temp.path() / "runs.log";
  // Both the probe and the listing pass --skip-download, so this body answers both with the same
  // five lines and logs the arguments of each run.
  const auto tool = write_fake_tool(temp.path() / "bin",
                                    "echo \"$args\" >> " + quoted(runs) +
                                        "\nfor n in 1 2 3 4 5; do printf 'v p0%s 第%s集|%s.5|1x1\\n' $n $n $n; done",
                                    "exit 9");
  JobHarness harness(tool.string());
  const std::string folder = temp / "out";
  const std::string link = "https://example.invalid/v";
  // Called directly instead of through run_job, because this job stops at the offer and sends
  // neither an item nor a failure to wait for.
  auto answer = harness.api().jobs().download(link, false, folder, PartsHandling::offer_to_page);
  ASSERT_TRUE(answer.ok && answer.id);
  ASSERT_TRUE(harness.wait_until([](const std::vector<std::string>& s) { return s.size() >= 3; }, kFakeJobLimit));
  auto scripts = harness.scripts();
  ASSERT_EQ(scripts.size(), 3u);
  auto found = parse_page_call(scripts[1]);
  ASSERT_TRUE(found);
  EXPECT_EQ(*as_report(*found), found_report("v p01 第1集", "1.5", "1x1"));
  // All five parts carry the same link; only `item`, the place in the list, tells them apart.
  std::string parts;
  for (int n = 1; n <= 5; ++n) {
    const std::string number = std::to_string(n);
    parts += std::string(n > 1 ? "," : "") + "{'number':" + number + ",'title':'v p0" + number + " 第" + number +
             "集','duration':'" + number + ".5','link':'" + link + "','item':" + number + "}";
  }
  EXPECT_EQ(scripts[2], "chooseParts({'audio':false,'folder':'" + folder + "','parts':[" + parts + "]}," +
                            std::to_string(*answer.id) + ")");

  std::ifstream log(runs);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  // The log proves the order: the probe, the listing, then the same probe again.
  const std::string probe = "--skip-download --print %(title)s|%(duration)s|%(resolution)s " + link;
  EXPECT_EQ(lines, (std::vector<std::string>{probe, "--skip-download --flat-playlist --dump-pages " + link, probe}));
}

}  // namespace
}  // namespace velmo::e2e
