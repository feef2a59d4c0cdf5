// Stopping children: on request from another thread, escalating from terminate to
// kill, always the whole process group, and never outliving the thread that
// started them.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/process.hpp"

namespace velmo::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Processes of the group that are not zombies, from /proc.
int live_members(int group) {
  // Walks every entry of /proc and compares the process group in its stat line, so members that
  // the shell started are found without knowing their ids.
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string content;
    // Entries without a readable stat line are passed over: files such as /proc/meminfo, and
    // processes that ended during the walk.
    if (!std::getline(stat, content)) continue;
    // The command name stands in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last ')'.
    auto close = content.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(content.substr(close + 1));
    char state = 0;
    int ppid = 0, pgrp = 0;
    // After the name come state, parent id and group: "12 (sh) S 10 12" reads as S, 10 and 12,
    // which counts for group 12. Zombies have already ended and only await reaping.
    if (fields >> state >> ppid >> pgrp && pgrp == group && state != 'Z') ++count;
  }
  return count;
}

// No such process, or only a zombie.
bool is_gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content;
  if (!std::getline(stat, content)) return true;
  auto close = content.rfind(')');
  // The state follows the ')' and one space. In "7 (sleep) Z 1" the ')' is at index 8, so index 10
  // holds the 'Z'.
  return close != std::string::npos && close + 2 < content.size() && content[close + 2] == 'Z';
}

// A failed start is recorded with its message, and the std::get below then throws, so the test
// does not go on without a child.
ChildProcess start(const std::vector<std::string>& argv) {
  auto started = ChildProcess::start_merged(argv, 0);
  if (auto* error = std::get_if<ProcessError>(&started)) ADD_FAILURE() << error->message;
  return std::move(std::get<ChildProcess>(started));
}

// Reads until the child printed `line` (so its traps and children are in place).
void read_until(ChildProcess& child, const std::string& line) {
  // A line may arrive split over several reads, so the search runs over everything read so far. A
  // failed ASSERT leaves only this helper, not the test that called it.
  std::string all;
  std::array<char, 256> buffer;
  while (all.find(line) == std::string::npos) {
    auto got = child.read(buffer);
    ASSERT_TRUE(std::holds_alternative<std::size_t>(got));
    ASSERT_NE(std::get<std::size_t>(got), 0u) << "output ended before " << line;
    all.append(buffer.data(), std::get<std::size_t>(got));
  }
}

TEST(StopChild, ARequestFromAnotherThreadWakesTheReaderAndStopEndsTheWholeGroup) {
  ChildProcess child = start({"/bin/sh", "-c", "sleep 30 & sleep 30 & echo ready; wait"});
  read_until(child, "ready");
  const int group = child.process_group();
  // The shell and its two sleeps. "ready" is printed after both were started, so none can still be
  // missing from the count.
  EXPECT_EQ(live_members(group), 3);
  StopRequest stop;
  std::thread requester([&] {
    // Gives the main thread time to be waiting inside read() when the request comes.
    std::this_thread::sleep_for(200ms);
    stop.request();
  });
  std::array<char, 64> buffer;
  // The shell prints nothing after "ready", so within the sleeps' 30 seconds only the request can
  // end this read.
  auto got = child.read(buffer, stop);
  requester.join();
  EXPECT_TRUE(std::holds_alternative<Stopped>(got));
  EXPECT_TRUE(stop.requested());
  auto status = child.stop();
  ASSERT_TRUE(std::holds_alternative<int>(status));
  // A death by signal is reported as the negative signal number. The shell sets no trap here, so
  // the terminate signal is enough.
  EXPECT_EQ(std::get<int>(status), -SIGTERM);
  EXPECT_EQ(live_members(group), 0);
  // stop() has already collected the exit status, so a later wait has nothing left to report.
  EXPECT_TRUE(std::holds_alternative<ProcessError>(child.wait())) << "reaped already";
}

TEST(StopChild, WhatIgnoresTerminateIsKilledAfterTheGrace) {
  // An ignored signal stays ignored in what the shell starts, so the sleeps ignore it too.
  ChildProcess child = start({"/bin/sh", "-c", "trap '' TERM; sleep 30 & echo ready; while :; do sleep 0.05; done"});
  // The trap is set before "ready" is printed, so from here on the terminate signal is known to be
  // ignored.
  read_until(child, "ready");
  const int group = child.process_group();
  const auto began = std::chrono::steady_clock::now();
  auto status = child.stop(300ms);
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(std::holds_alternative<int>(status));
  // The kill signal cannot be ignored, so this status shows that the stop went on to its second
  // step.
  EXPECT_EQ(std::get<int>(status), -SIGKILL);
  // The lower bound shows that the grace was given in full before the kill, the upper one that the
  // stop did not wait for the 30 second sleep.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 10s);
  EXPECT_EQ(live_members(group), 0);
}

TEST(StopChild, DroppingAChildThatWasNotWaitedForStopsItsGroup) {
  // Declared outside the block because the group is checked after the child object is gone.
  int group = 0;
  {
    ChildProcess child = start({"/bin/sh", "-c", "sleep 30 & echo ready; wait"});
    read_until(child, "ready");
    group = child.process_group();
  }
  // Checked at once, without polling: the destructor has to have ended the whole group before it
  // returns.
  EXPECT_EQ(live_members(group), 0);
}

TEST(StopChild, ACapturedRunGivesUpWhenStoppedAndLeavesNothingRunning) {
  const fs::path pid_file = fs::temp_directory_path() / ("velmo_stop_" + std::to_string(::getpid()));
  StopRequest stop;
  std::thread requester([&] {
    // Waits at most 5 seconds (500 times 10 ms) for the shell to start its sleep. The request is
    // made even if the file never appears, so the run ends well before its 60 second limit.
    for (int i = 0; i < 500 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(10ms);
    stop.request();
  });
  auto outcome =
      run_captured({"/bin/sh", "-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; wait"}, 60s, 0, &stop);
  requester.join();
  EXPECT_TRUE(std::holds_alternative<Stopped>(outcome));
  int sleeper = 0;
  std::ifstream(pid_file) >> sleeper;
  fs::remove(pid_file);
  // Without an id the next check would pass for the wrong reason, as /proc has no process 0 and
  // is_gone(0) is true.
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(is_gone(sleeper));
}

TEST(StopChild, AChildDiesWithTheThreadThatStartedIt) {
  // Held outside the starting thread, so the object is still alive when that thread ends and its
  // destructor cannot be what ends the child.
  std::optional<ChildProcess> child;
  std::thread starter([&] { child = start({"/bin/sh", "-c", "sleep 20"}); });
  starter.join();
  ASSERT_TRUE(child.has_value());
  const auto began = std::chrono::steady_clock::now();
  auto status = child->wait();
  ASSERT_TRUE(std::holds_alternative<int>(status));
  // Nothing here calls stop(), and a sleep that ran its 20 seconds would give 0, so the kill came
  // with the end of the thread.
  EXPECT_EQ(std::get<int>(status), -SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

TEST(StartChild, AMissingOrNonExecutableProgramIsAnErrorNamingIt) {
  const fs::path folder = fs::temp_directory_path() / ("velmo_path_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "velmo-not-executable") << "#!/bin/sh\n";
  // Without any execute bit the file is found but cannot be run, which must be reported
  // differently from a missing file.
  fs::permissions(folder / "velmo-not-executable", fs::perms::owner_read | fs::perms::owner_write);
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder.string() + ":/bin:/usr/bin").c_str(), 1);
  // The first two names are searched for in PATH, while the third contains a slash and is used as
  // it is. The second must keep "Permission denied" although the search goes on to /bin and
  // /usr/bin, where the name is missing.
  const std::pair<std::string, std::string> cases[] = {
      {"velmo-no-such-tool", "无法启动 velmo-no-such-tool: No such file or directory"},
      {"velmo-not-executable", "无法启动 velmo-not-executable: Permission denied"},
      {(folder / "missing").string(), "无法启动 " + (folder / "missing").string() + ": No such file or directory"},
  };
  for (const auto& [program, message] : cases) {
    auto merged = ChildProcess::start_merged({program}, 0);
    ASSERT_TRUE(std::holds_alternative<ProcessError>(merged)) << program;
    EXPECT_EQ(std::get<ProcessError>(merged).message, message);
    auto captured = run_captured({program}, 5s, 0);
    ASSERT_TRUE(std::holds_alternative<ProcessError>(captured)) << program;
    EXPECT_EQ(std::get<ProcessError>(captured).message, message);
  }
  // Run while PATH still begins with the test folder, so sh is found by searching past it. The
  // result is checked only after PATH is restored, because a failed ASSERT leaves the test.
  auto found = run_captured({"sh", "-c", "echo found"}, 5s, 0);
  ::setenv("PATH", saved.c_str(), 1);
  fs::remove_all(folder);
  ASSERT_TRUE(std::holds_alternative<CapturedRun>(found));
  EXPECT_EQ(std::get<CapturedRun>(found).out, "found\n");
}

// The caller has what it needs once two lines are out: the child (and the grandchild
// that keeps the pipes open) is ended at once, and the output so far is the answer.
TEST(StopChild, ACapturedRunEndsEarlyWhenItsOutputIsEnough) {
  const fs::path pid_file = fs::temp_directory_path() / ("velmo_enough_" + std::to_string(::getpid()));
  std::string seen;
  const auto began = std::chrono::steady_clock::now();
  auto outcome = run_captured(
      {"/bin/sh", "-c",
       "sleep 30 & echo $! > '" + pid_file.string() + "'; echo one; echo two >&2; echo two; wait; echo never"},
      60s, 0, nullptr, [&](std::string_view piece) {
        seen += piece;
        // Pieces need not match lines, so newlines are counted over all text so far: "one\n" gives
        // 1, and "two\n" makes it 2 and ends the run.
        return std::count(seen.begin(), seen.end(), '\n') >= 2;
      });
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
  ASSERT_TRUE(std::holds_alternative<CapturedRun>(outcome));
  const auto& run = std::get<CapturedRun>(outcome);
  EXPECT_TRUE(run.ended_early);
  EXPECT_EQ(run.out, "one\ntwo\n");
  // The early end uses the terminate signal, so the status alone looks like any death by signal;
  // ended_early tells the two apart.
  EXPECT_EQ(run.exit_status, -SIGTERM);
  int sleeper = 0;
  std::ifstream(pid_file) >> sleeper;
  fs::remove(pid_file);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(is_gone(sleeper));
}

TEST(StopChild, ACapturedRunThatNeverHasEnoughRunsToItsEnd) {
  auto outcome = run_captured({"/bin/sh", "-c", "echo one; echo two; exit 4"}, 60s, 0, nullptr,
                              [](std::string_view) { return false; });
  ASSERT_TRUE(std::holds_alternative<CapturedRun>(outcome));
  const auto& run = std::get<CapturedRun>(outcome);
  EXPECT_FALSE(run.ended_early);
  EXPECT_EQ(run.out, "one\ntwo\n");
  // The shell's own exit code, which a callback that keeps answering false must leave as it is.
  EXPECT_EQ(run.exit_status, 4);
}

}  // namespace
}  // namespace velmo::platform
