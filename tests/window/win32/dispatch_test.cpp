// dispatch on Windows: tasks from any thread run later, on the UI thread, in the
// order they were queued, from the loop (a message box's loop included).

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "window/dispatch.hpp"
#include "window/win32/dispatch_window.hpp"

namespace velmo::ui {
namespace {

using namespace std::chrono_literals;

// Runs this thread's messages until `done` or the time is over; answers `done`.
bool run_loop_until(const std::atomic<bool>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  MSG message;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return done;
}

// The test program's main thread is the UI thread; tasks queued before the loop starts wait for it.
class Dispatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dispatch([] { ran_before_start = true; });
    EXPECT_FALSE(ran_before_start);
    win32::start_dispatch_window();
  }
  static inline std::atomic<bool> ran_before_start = false;
};

TEST_F(Dispatch, TasksQueuedBeforeTheLoopRunOnceItRuns) {
  std::atomic<bool> done = false;
  dispatch([&done] { done = true; });
  ASSERT_TRUE(run_loop_until(done));
  EXPECT_TRUE(ran_before_start);
}

TEST_F(Dispatch, RunsOnTheUiThreadInQueueOrderWhicheverThreadQueued) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  const DWORD ui_thread = GetCurrentThreadId();
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> ran = 0;
  std::atomic<bool> off_thread = false;
  std::atomic<bool> done = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        dispatch([&, t, i] {
          if (GetCurrentThreadId() != ui_thread) off_thread = true;
          seen[t].push_back(i);
          if (++ran == kThreads * kPerThread) done = true;
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(run_loop_until(done));
  EXPECT_FALSE(off_thread);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t{kPerThread});
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(Dispatch, ATaskQueuedByATaskRunsLaterNotInside) {
  std::vector<int> order;
  std::atomic<bool> done = false;
  dispatch([&] {
    dispatch([&] {
      order.push_back(3);
      done = true;
    });
    order.push_back(1);
  });
  dispatch([&] { order.push_back(2); });
  ASSERT_TRUE(run_loop_until(done));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A task that runs a loop of its own (as a message box does) sees the later tasks
// start from that loop, in queue order, each once.
TEST_F(Dispatch, ANestedLoopRunsTheLaterTasksInOrder) {
  std::vector<int> started;
  std::atomic<bool> third_ran = false;
  std::atomic<bool> done = false;
  dispatch([&] {
    started.push_back(1);
    EXPECT_TRUE(run_loop_until(third_ran));
  });
  dispatch([&] { started.push_back(2); });
  dispatch([&] {
    started.push_back(3);
    third_ran = true;
  });
  dispatch([&] {
    started.push_back(4);
    done = true;
  });
  ASSERT_TRUE(run_loop_until(done));
  EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace velmo::ui
