/*
 * Runs short shell commands through run_captured and ChildProcess::start_merged and checks what
 * comes back: output, exit status, start errors, the time limit and the bound on kept output.
 * Captured runs that should succeed go through run_ok, which turns a ProcessError into a test
 * failure, while tests that expect an error inspect the variant themselves. Children started
 * merged are read through their one joined output stream.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>

namespace velmo::platform {
namespace {

using namespace std::chrono_literals;

CapturedRun run_ok(const std::vector<std::string>& argv, std::chrono::milliseconds limit = 30s) {
  auto outcome = run_captured(argv, limit, 0);
  if (auto* error = std::get_if<ProcessError>(&outcome)) ADD_FAILURE() << error->message;
  // After an error the test goes on with an empty run, so its own checks are still reported
  // instead of std::get throwing.
  return std::get_if<CapturedRun>(&outcome) ? std::get<CapturedRun>(outcome) : CapturedRun{};
}

TEST(RunCaptured, SeparatesStreamsAndPassesArgumentsUntouched) {
  auto run =
      run_ok({"/bin/sh", "-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "$HOME", "'\"", ";rm -rf x"});
  // "sh" becomes $0, and printf repeats its format for each of the four arguments left. $HOME
  // arrives unexpanded because no shell sees the argument list on the way.
  EXPECT_EQ(run.out, "a b|$HOME|'\"|;rm -rf x|");
  EXPECT_EQ(run.err, "err\n");
  EXPECT_EQ(run.exit_status, 3);
}

TEST(RunCaptured, ReportsADeathBySignalAsMinusTheSignal) {
  EXPECT_EQ(run_ok({"/bin/sh", "-c", "kill -9 $$"}).exit_status, -SIGKILL);
}

TEST(RunCaptured, AProgramThatCannotStartIsAnError) {
  auto outcome = run_captured({"/nonexistent/yt-dlp"}, 5s, 0);
  ASSERT_TRUE(std::holds_alternative<ProcessError>(outcome));
  EXPECT_NE(std::get<ProcessError>(outcome).message.find("/nonexistent/yt-dlp"), std::string::npos);
}

TEST(RunCaptured, KillsTheChildAndWhatItStartedAtTheLimit) {
  auto started = std::chrono::steady_clock::now();
  // The grandchild keeps the pipes open; only killing the group ends the wait.
  auto outcome = run_captured({"/bin/sh", "-c", "sleep 37.123 & echo $! ; wait"}, 1s, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_TRUE(std::holds_alternative<ProcessError>(outcome));
  // system() returns a wait status: 256 is exit code 1, pgrep's answer for no match. The odd
  // duration keeps other sleeps from matching.
  EXPECT_EQ(::system("pgrep -f '^sleep 37.123$' >/dev/null"), 256) << "the grandchild is still running";
}

TEST(RunCaptured, AFloodOfOutputStaysBounded) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  auto run = run_ok({"/bin/sh", "-c", "head -c 300000000 /dev/zero; echo end"}, 60s);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // 8 MiB and 64 KiB, 8454144 bytes, are kept of the 300000004 written. The next check shows that
  // the end of the output is among them.
  EXPECT_EQ(run.out.size(), (8u << 20) + (64u << 10));
  EXPECT_TRUE(run.out.ends_with("end\n"));
  // ru_maxrss is the peak so far in kilobytes, so the peak may grow by less than 100 MiB, far
  // below the size of the flood.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes";
}

TEST(ChildProcess, MergesStreamsInOrderAndReportsTheExitStatus) {
  auto started = ChildProcess::start_merged({"/bin/sh", "-c", "echo out; echo err >&2; echo out2; exit 7"}, 0);
  ASSERT_TRUE(std::holds_alternative<ChildProcess>(started));
  auto& child = std::get<ChildProcess>(started);
  std::string all;
  // Smaller than the 13 bytes of output, so the text has to be put together from at least four
  // reads.
  std::array<char, 4> buffer;
  for (;;) {
    auto got = child.read(buffer);
    ASSERT_TRUE(std::holds_alternative<std::size_t>(got));
    if (std::get<std::size_t>(got) == 0) break;
    all.append(buffer.data(), std::get<std::size_t>(got));
  }
  EXPECT_EQ(all, "out\nerr\nout2\n");
  auto status = child.wait();
  ASSERT_TRUE(std::holds_alternative<int>(status));
  EXPECT_EQ(std::get<int>(status), 7);
}

TEST(ChildProcess, ReadsNothingFromStandardInput) {
  auto started = ChildProcess::start_merged({"/bin/sh", "-c", "cat; echo done"}, 0);
  ASSERT_TRUE(std::holds_alternative<ChildProcess>(started));
  auto& child = std::get<ChildProcess>(started);
  std::array<char, 64> buffer;
  auto got = child.read(buffer);
  ASSERT_TRUE(std::holds_alternative<std::size_t>(got));
  // cat meets the end of its input at once; if it waited for input, "done" would not come.
  EXPECT_EQ(std::string(buffer.data(), std::get<std::size_t>(got)), "done\n");
}

}  // namespace
}  // namespace velmo::platform
