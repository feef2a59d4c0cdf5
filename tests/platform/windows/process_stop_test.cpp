// Stopping children on Windows: a stop, a dropped object and a stop request each end
// the child's whole tree, judged by the processes' ends and by the files they would
// have written had they lived on. Run against velmo_process_helper.exe.

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "platform/windows/wide_text.hpp"
#include "windows_test_support.hpp"

namespace velmo::platform {
namespace {

using namespace std::chrono_literals;
using windows::to_utf8;

std::string helper() { return to_utf8(testing::beside_this_test(L"velmo_process_helper.exe").wstring()); }

// A child that starts a grandchild sharing its output, says "started" and runs until
// ended; the grandchild writes its process id, then `mark` after `delay`.
struct Tree {
  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in order of declaration.
  testing::WindowsTempFolder folder;
  std::filesystem::path pid_file = folder.path() / L"grandchild.pid";
  std::filesystem::path mark = folder.path() / L"written-by-the-grandchild";

  // The order of arguments is the one the helper expects after "grandchild": id file, mark file,
  // delay in milliseconds.
  std::vector<std::string> command(std::chrono::milliseconds delay) const {
    return {helper(), "grandchild", to_utf8(pid_file.wstring()), to_utf8(mark.wstring()),
            std::to_string(delay.count())};
  }

  // Waits (bounded) for the grandchild to have written its process id.
  DWORD grandchild_id() const {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      std::ifstream text(pid_file);
      DWORD pid = 0;
      // The file is opened anew on each round. It can exist before the id is in it; reading a
      // number then fails and the loop tries again.
      if (text >> pid) return pid;
      // 0 stands for "never came"; tests that need the id assert that it is not 0.
      if (std::chrono::steady_clock::now() > deadline) return 0;
      std::this_thread::sleep_for(20ms);
    }
  }
};

bool has_ended(DWORD pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  // No process with this id can be opened any more, which counts as ended.
  if (process == nullptr) return true;
  // An ended process can still be opened while someone holds a handle to it, so opening it proves
  // nothing. A wait of 0 ms only asks whether it has ended.
  const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

ChildProcess start_ok(const std::vector<std::string>& argv) {
  auto started = ChildProcess::start_merged(argv, CREATE_NO_WINDOW);
  // Throwing ends the calling test with the message, so no test goes on without a child.
  if (auto* error = std::get_if<ProcessError>(&started)) throw std::runtime_error(error->message);
  return std::move(std::get<ChildProcess>(started));
}

// Reads until "started\n" has come, so the grandchild is known to exist.
std::string read_until_started(ChildProcess& child) {
  std::string all;
  std::array<char, 64> buffer;
  // The helper prints this only after CreateProcess succeeded. If the output ends or a read fails
  // first, the text so far is returned and the caller's comparison fails.
  while (all.find("started\n") == std::string::npos) {
    auto got = child.read(buffer);
    if (!std::holds_alternative<std::size_t>(got) || std::get<std::size_t>(got) == 0) break;
    all.append(buffer.data(), std::get<std::size_t>(got));
  }
  return all;
}

TEST(ChildProcessStop, EndsTheChildAndEverythingItStarted) {
  Tree tree;
  auto child = start_ok(tree.command(3000ms));
  ASSERT_EQ(read_until_started(child), "started\n");
  const DWORD grandchild = tree.grandchild_id();
  ASSERT_NE(grandchild, 0u) << "the grandchild never started";
  // On Windows these tests use this number as the child's process id. It is read before the stop,
  // because afterwards it is -1.
  const int child_id = child.process_group();
  ASSERT_GT(child_id, 0);

  const auto stopping = std::chrono::steady_clock::now();
  // Only the kind of result is checked, not the exit code of a child that was ended by force.
  EXPECT_TRUE(std::holds_alternative<int>(child.stop()));
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 10s);
  EXPECT_TRUE(has_ended(static_cast<DWORD>(child_id))) << "the child still runs";
  EXPECT_TRUE(has_ended(grandchild)) << "the grandchild still runs";
  EXPECT_EQ(child.process_group(), -1);
  EXPECT_TRUE(std::holds_alternative<ProcessError>(child.stop()));
  // The shared output has ended with both of them.
  std::array<char, 16> buffer;
  auto rest = child.read(buffer);
  ASSERT_TRUE(std::holds_alternative<std::size_t>(rest));
  // A pipe reports its end only when the last write handle is closed. The grandchild inherited
  // one, so a surviving grandchild would keep this read from returning 0.
  EXPECT_EQ(std::get<std::size_t>(rest), 0u);
  // The mark was due 3000 ms after the grandchild started, which was before the stop, so after
  // another 4000 ms a survivor would have written it.
  std::this_thread::sleep_for(4000ms);
  EXPECT_FALSE(std::filesystem::exists(tree.mark)) << "the grandchild lived on past the stop";
}

TEST(ChildProcessStop, ADroppedChildEndsWithItsWholeTree) {
  Tree tree;
  // Both ids are kept outside the block, since they are checked after the child object is
  // destroyed.
  DWORD grandchild = 0;
  int child_id = -1;
  {
    auto child = start_ok(tree.command(3000ms));
    ASSERT_EQ(read_until_started(child), "started\n");
    grandchild = tree.grandchild_id();
    child_id = child.process_group();
  }
  // Comes before has_ended, because process 0 cannot be opened and would count as ended.
  ASSERT_NE(grandchild, 0u);
  EXPECT_TRUE(has_ended(static_cast<DWORD>(child_id))) << "the child outlived its object";
  EXPECT_TRUE(has_ended(grandchild)) << "the grandchild outlived the child's object";
  std::this_thread::sleep_for(4000ms);
  EXPECT_FALSE(std::filesystem::exists(tree.mark));
}

TEST(ChildProcessStop, AWaitingReadReturnsOnceAStopIsRequested) {
  testing::WindowsTempFolder folder;
  // Nobody creates the file "never", so the helper stays silent and only the request can end the
  // read.
  auto child = start_ok({helper(), "hold-until", to_utf8((folder.path() / L"never").wstring())});
  StopRequest stop;
  auto requester = std::async(std::launch::async, [&stop] {
    std::this_thread::sleep_for(500ms);
    stop.request();
  });
  std::array<char, 16> buffer;
  const auto reading = std::chrono::steady_clock::now();
  auto got = child.read(buffer, stop);
  EXPECT_TRUE(std::holds_alternative<Stopped>(got));
  EXPECT_LT(std::chrono::steady_clock::now() - reading, 20s);
  requester.get();
  // Once requested, a read gives up at once.
  EXPECT_TRUE(std::holds_alternative<Stopped>(child.read(buffer, stop)));
  // The request ended the reading, not the child, which still has to be stopped.
  EXPECT_TRUE(std::holds_alternative<int>(child.stop()));
}

// What the child wrote before it was stopped stays readable; the pipe holds it all.
TEST(ChildProcessStop, OutputLeftInThePipeIsReadAfterTheStop) {
  auto child = start_ok({helper(), "interleave", "1000"});
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The helper can end without a reader only if the pipe takes all its output: 1000 rounds write
  // 7890 bytes to each stream, 15780 together. The deadline keeps a full pipe from hanging the
  // test.
  while (!has_ended(static_cast<DWORD>(child.process_group())) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  // The child has already ended by itself, and stop() still reports a status for it.
  ASSERT_TRUE(std::holds_alternative<int>(child.stop()));
  std::array<char, 1000> buffer;
  std::string rest;
  while (std::size_t count = child.read_available(buffer)) rest.append(buffer.data(), count);
  std::string expected;
  // The exact alternation holds because both streams go into one pipe in the order they were
  // written.
  for (int i = 0; i < 1000; ++i) expected += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
  EXPECT_EQ(rest, expected);
}

TEST(ChildProcessStop, AReadWithAStopRequestStillDeliversOutput) {
  auto child = start_ok({helper(), "interleave", "200"});
  StopRequest never;
  std::string all;
  // The 200 rounds write 2980 bytes, so at least 30 reads are needed, each waiting with the stop
  // request at hand.
  std::array<char, 100> buffer;
  for (;;) {
    auto got = child.read(buffer, never);
    ASSERT_TRUE(std::holds_alternative<std::size_t>(got));
    // A count of 0 means the output has ended, not that nothing has come yet.
    if (std::get<std::size_t>(got) == 0) break;
    all.append(buffer.data(), std::get<std::size_t>(got));
  }
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
  EXPECT_EQ(all, expected);
  auto status = child.wait();
  ASSERT_TRUE(std::holds_alternative<int>(status));
  EXPECT_EQ(std::get<int>(status), 0);
}

TEST(RunCapturedStop, ARequestEndsTheRunAndItsTree) {
  Tree tree;
  StopRequest stop;
  // run_captured blocks this thread, so the request has to come from another one. It waits until
  // the grandchild is known to run, and is made even if the id never comes, so the run does not
  // depend on its 60 second limit.
  auto requester = std::async(std::launch::async, [&] {
    if (tree.grandchild_id() != 0) std::this_thread::sleep_for(200ms);
    stop.request();
  });
  const auto started = std::chrono::steady_clock::now();
  auto outcome = run_captured(tree.command(4000ms), 60s, CREATE_NO_WINDOW, &stop);
  EXPECT_TRUE(std::holds_alternative<Stopped>(outcome));
  // Leaves room for the 30 seconds that grandchild_id() may take, yet stays below the limit, so it
  // was not the limit that ended the run.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 40s);
  requester.get();
  const DWORD grandchild = tree.grandchild_id();
  ASSERT_NE(grandchild, 0u);
  EXPECT_TRUE(has_ended(grandchild));
  std::this_thread::sleep_for(5000ms);
  EXPECT_FALSE(std::filesystem::exists(tree.mark)) << "the grandchild lived on past the stop";
}

TEST(RunCapturedStop, AnUnrequestedStopChangesNothing) {
  StopRequest stop;
  // Handing over a request that is never made must not turn a normal end into Stopped.
  auto outcome = run_captured({helper(), "exit", "7"}, 30s, CREATE_NO_WINDOW, &stop);
  ASSERT_TRUE(std::holds_alternative<CapturedRun>(outcome));
  EXPECT_EQ(std::get<CapturedRun>(outcome).exit_status, 7);
}

// The caller has what it needs once "started" is out: the child and the grandchild
// that keeps the pipes open are ended, and the output so far is the answer.
TEST(RunCapturedEnough, EndsTheTreeOnceTheOutputIsEnough) {
  Tree tree;
  std::string seen;
  const auto began = std::chrono::steady_clock::now();
  // Enough once the grandchild is known to run as well, so that its end can be seen.
  auto outcome = run_captured(tree.command(4000ms), 60s, CREATE_NO_WINDOW, nullptr, [&](std::string_view piece) {
    // A piece may hold only part of the line, so the newline is looked for in all text so far.
    seen += piece;
    if (seen.find('\n') == std::string::npos) return false;
    (void)tree.grandchild_id();
    return true;
  });
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  ASSERT_TRUE(std::holds_alternative<CapturedRun>(outcome));
  const auto& run = std::get<CapturedRun>(outcome);
  // An early end is a normal CapturedRun marked by this flag, neither Stopped nor an error.
  EXPECT_TRUE(run.ended_early);
  EXPECT_EQ(run.out, "started\n");
  const DWORD grandchild = tree.grandchild_id();
  ASSERT_NE(grandchild, 0u);
  EXPECT_TRUE(has_ended(grandchild));
  std::this_thread::sleep_for(5000ms);
  EXPECT_FALSE(std::filesystem::exists(tree.mark)) << "the grandchild lived on past the early end";
}

TEST(RunCapturedEnough, ARunThatNeverHasEnoughRunsToItsEnd) {
  auto outcome = run_captured({helper(), "interleave", "300"}, 30s, CREATE_NO_WINDOW, nullptr,
                              [](std::string_view) { return false; });
  ASSERT_TRUE(std::holds_alternative<CapturedRun>(outcome));
  const auto& run = std::get<CapturedRun>(outcome);
  EXPECT_FALSE(run.ended_early);
  EXPECT_EQ(run.exit_status, 0);
  std::string out;
  // Only the "out" lines are expected: captured runs keep the two streams apart, unlike the merged
  // reads above.
  for (int i = 0; i < 300; ++i) out += "out " + std::to_string(i) + "\n";
  EXPECT_EQ(run.out, out);
}

TEST(RunStreamed, HandsOverEveryPieceInOrderAndTheExitCode) {
  std::string all;
  // Both streams reach the one callback, and the result carries only the exit code, so the text
  // has to be collected here.
  auto status = run_streamed({helper(), "interleave", "500"}, 30s, CREATE_NO_WINDOW,
                             [&all](std::string_view piece) { all.append(piece); });
  ASSERT_TRUE(std::holds_alternative<int>(status));
  EXPECT_EQ(std::get<int>(status), 0);
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
  EXPECT_EQ(all, expected);
  // A nonzero exit code is still a result and not a ProcessError.
  EXPECT_EQ(std::get<int>(run_streamed({helper(), "exit", "3"}, 30s, CREATE_NO_WINDOW, [](std::string_view) {})), 3);
}

TEST(RunStreamed, EndsTheWholeTreeAtTheLimit) {
  Tree tree;
  std::string all;
  const auto started = std::chrono::steady_clock::now();
  // The limit leaves wine time to start both under load.
  auto status = run_streamed(tree.command(8000ms), 5000ms, CREATE_NO_WINDOW,
                             [&all](std::string_view piece) { all.append(piece); });
  // Less than the grandchild's delay of 8000 ms, so the tree was ended before the mark could be
  // written.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8000ms);
  ASSERT_TRUE(std::holds_alternative<ProcessError>(status));
  EXPECT_NE(std::get<ProcessError>(status).message.find("已终止"), std::string::npos);
  // What came before the limit was handed over already, although the run as a whole ends in an
  // error.
  EXPECT_EQ(all, "started\n");
  const DWORD grandchild = tree.grandchild_id();
  ASSERT_NE(grandchild, 0u);
  EXPECT_TRUE(has_ended(grandchild));
  std::this_thread::sleep_until(started + 9000ms);
  EXPECT_FALSE(std::filesystem::exists(tree.mark)) << "the grandchild lived on past the limit";
}

}  // namespace
}  // namespace velmo::platform
