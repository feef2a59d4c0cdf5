// Child processes on Windows, run against velmo_process_helper.exe (beside this test).

#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/wide_text.hpp"
#include "windows_test_support.hpp"

namespace velmo::platform {
namespace {

using namespace std::chrono_literals;
using windows::to_utf8;
using windows::to_wide;

// The result is UTF-8 because argument lists here are plain byte strings, so a test folder with
// non-ASCII letters in its path still works.
std::string helper() { return to_utf8(testing::beside_this_test(L"velmo_process_helper.exe").wstring()); }

// A ProcessError is recorded as a failure without stopping the test, and the caller gets a default
// CapturedRun, so its own comparisons still run and may fail as well.
CapturedRun run_ok(const std::vector<std::string>& argv, std::chrono::milliseconds limit = 30s) {
  auto outcome = run_captured(argv, limit, CREATE_NO_WINDOW);
  if (auto* error = std::get_if<ProcessError>(&outcome)) ADD_FAILURE() << error->message;
  return std::get_if<CapturedRun>(&outcome) ? std::get<CapturedRun>(outcome) : CapturedRun{};
}

// Each part ends at its NUL, so empty arguments survive: the bytes a, NUL, NUL, b, NUL give "a",
// "" and "b". Bytes after the last NUL are dropped, and empty input gives no parts.
std::vector<std::string> split_at_nul(const std::string& bytes) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(bytes.substr(start, end - start));
  }
  return parts;
}

std::string read_all(ChildProcess& child) {
  std::string all;
  // Seven bytes is shorter than many of the lines read, so the text has to be joined from reads
  // that end in the middle of a line.
  std::array<char, 7> buffer;
  for (;;) {
    auto got = child.read(buffer);
    if (auto* error = std::get_if<ProcessError>(&got)) {
      ADD_FAILURE() << error->message;
      return all;
    }
    // A read of zero bytes is the end of the output, not a pause in it.
    if (std::get<std::size_t>(got) == 0) return all;
    all.append(buffer.data(), std::get<std::size_t>(got));
  }
}

// There is no empty ChildProcess to hand back on failure, so this throws. Inside std::async the
// exception is kept in the future and comes out at get().
ChildProcess start_ok(const std::vector<std::string>& argv) {
  auto started = ChildProcess::start_merged(argv, CREATE_NO_WINDOW);
  if (auto* error = std::get_if<ProcessError>(&started)) throw std::runtime_error(error->message);
  return std::move(std::get<ChildProcess>(started));
}

// Windows hands a program one command line, which the program splits itself, so each entry must
// survive quoting and splitting. Backslashes are special only before a quote: an argument with a
// blank needs quotes around it, and its trailing backslash must then be doubled or it would escape
// the closing quote.
const std::vector<std::string> kArgumentTable = {
    "plain",
    "",
    "two words",
    "tab\there",
    "line\nbreak",
    "quote\"inside",
    "\"",
    "\"\"",
    "back\\slash",
    "trailing\\",
    "trailing two\\\\",
    "blank and trailing\\",
    "\\\\server\\share\\",
    "\\\"",
    "\\\\\\\"x",
    "a\\\\b c",
    "C:\\Program Files\\yt-dlp\\",
    "中文 参数",
    "视频\\",
    "🎬\"🎞",
    "%PATH% ^& | < > $HOME",
    "*.mp4",
    "--output=%(title)s.%(ext)s",
    " ",
};

class ArgumentRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(ArgumentRoundTrip, EveryParserGivesBackTheArgumentsExactly) {
  std::vector<std::string> argv{helper(), GetParam()};
  // The table follows the helper's path and the mode word, and only the table is expected back.
  // NUL can part the entries in the output because no argument can hold one, while blanks and line
  // breaks occur in the table.
  argv.insert(argv.end(), kArgumentTable.begin(), kArgumentTable.end());
  auto run = run_ok(argv);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(split_at_nul(run.out), kArgumentTable);
}

INSTANTIATE_TEST_SUITE_P(Parsers, ArgumentRoundTrip, ::testing::Values("args", "shell-args"));

TEST(RunCaptured, KeepsBothStreamsCompleteAndApart) {
  auto run = run_ok({helper(), "interleave", "1000"});
  std::string out, err;
  // Each stream carries 7,890 bytes: 5,000 for the words, blanks and line breaks, and 2,890 for
  // the digits of 0 to 999.
  for (int i = 0; i < 1000; ++i) {
    out += "out " + std::to_string(i) + "\n";
    err += "err " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
}

TEST(RunCaptured, ReportsTheExitCode) {
  // Windows exit codes are wider than a byte. Cut to eight bits, 3000 would come back as 184.
  for (int code : {0, 1, 7, 255, 3000}) EXPECT_EQ(run_ok({helper(), "exit", std::to_string(code)}).exit_status, code);
}

TEST(RunCaptured, AProgramThatCannotStartIsAnErrorNamingIt) {
  const std::string missing = "C:\\nowhere\\yt-dlp.exe";
  auto outcome = run_captured({missing, "--version"}, 5s, CREATE_NO_WINDOW);
  ASSERT_TRUE(std::holds_alternative<ProcessError>(outcome));
  EXPECT_NE(std::get<ProcessError>(outcome).message.find(missing), std::string::npos);
}

TEST(RunCaptured, RefusesAnArgumentHoldingANul) {
  // The length 3 is needed, since a string built from the bare literal would end at "a". On a
  // command line the NUL would cut off the rest.
  auto outcome = run_captured({helper(), "args", std::string("a\0b", 3)}, 5s, CREATE_NO_WINDOW);
  EXPECT_TRUE(std::holds_alternative<ProcessError>(outcome));
}

TEST(RunCaptured, EndsTheWholeTreeAtTheLimit) {
  testing::WindowsTempFolder folder;
  const auto pid_file = folder.path() / L"grandchild.pid";
  const auto mark = folder.path() / L"written-after-the-limit";
  const auto started = std::chrono::steady_clock::now();
  // The grandchild shares the pipes, so the run only ends when the grandchild is gone too.
  // The limit leaves wine time to start both under load.
  auto outcome = run_captured({helper(), "grandchild", to_utf8(pid_file.wstring()), to_utf8(mark.wstring()), "8000"},
                              5000ms, CREATE_NO_WINDOW);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8000ms) << "the run waited for the grandchild's own end";
  ASSERT_TRUE(std::holds_alternative<ProcessError>(outcome));
  EXPECT_NE(std::get<ProcessError>(outcome).message.find("已终止"), std::string::npos);

  std::ifstream pid_text(pid_file);
  DWORD pid = 0;
  ASSERT_TRUE(pid_text >> pid) << "the grandchild never started";
  // A null handle means the process is already gone. An ended process can still be opened while
  // another handle to it exists, so an open that succeeds proves nothing yet; the wait of zero
  // asks whether it has ended.
  HANDLE grandchild = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (grandchild != nullptr) {
    EXPECT_EQ(::WaitForSingleObject(grandchild, 0), WAIT_OBJECT_0) << "the grandchild still runs";
    ::CloseHandle(grandchild);
  }
  // One second past the grandchild's 8000 ms, so a survivor would have had time to leave its mark.
  std::this_thread::sleep_until(started + 9000ms);
  EXPECT_FALSE(std::filesystem::exists(mark)) << "the grandchild lived on past the limit";
}

TEST(ChildProcess, MergesBothStreamsInTheOrderWritten) {
  auto child = start_ok({helper(), "interleave", "1000"});
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
  EXPECT_EQ(read_all(child), expected);
  auto status = child.wait();
  ASSERT_TRUE(std::holds_alternative<int>(status));
  EXPECT_EQ(std::get<int>(status), 0);
}

TEST(ChildProcess, ReportsTheExitCodeOnce) {
  auto child = start_ok({helper(), "exit", "42"});
  EXPECT_EQ(read_all(child), "");
  auto status = child.wait();
  ASSERT_TRUE(std::holds_alternative<int>(status));
  EXPECT_EQ(std::get<int>(status), 42);
  // The first wait uses up the status; a second one must answer with an error and not repeat 42.
  EXPECT_TRUE(std::holds_alternative<ProcessError>(child.wait()));
}

TEST(ChildProcess, StandardInputIsEmpty) {
  auto child = start_ok({helper(), "stdin"});
  EXPECT_EQ(read_all(child), "read 0\n");
}

// Without an explicit inherit list a child started at the same moment by another
// thread would hold this child's pipe, and its end of output would never come.
TEST(ChildProcess, ChildrenStartedAtOnceEachSeeTheirOwnEnd) {
  testing::WindowsTempFolder folder;
  // Whether the two starts overlap depends on timing, so it is tried five times, each with its own
  // release file.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const auto release = folder.path() / (L"release-" + std::to_wstring(round));
    std::promise<void> go;
    // Both threads block on this one future, so set_value lets them start their children at nearly
    // the same moment.
    std::shared_future<void> start_together = go.get_future().share();
    auto holder = std::async(std::launch::async, [&] {
      start_together.wait();
      auto child = start_ok({helper(), "hold-until", to_utf8(release.wstring())});
      return read_all(child);
    });
    auto quick = std::async(std::launch::async, [&] {
      start_together.wait();
      auto child = start_ok({helper(), "exit", "0"});
      return read_all(child);
    });
    go.set_value();
    const bool quick_ended = quick.wait_for(20s) == std::future_status::ready;
    EXPECT_TRUE(quick_ended) << "the quick child's output stayed open while the other child ran";
    // The release must come before holder.get(), which would otherwise wait for a child that
    // nothing tells to end.
    std::ofstream(release).put('x');
    if (quick_ended) {
      EXPECT_EQ(quick.get(), "");
    }
    EXPECT_EQ(holder.get(), "released\n");
    // The future from std::async waits for its thread when destroyed, so leaving here still joins
    // the quick reader. The holding child has ended by then.
    if (!quick_ended) break;
  }
}

}  // namespace
}  // namespace velmo::platform
