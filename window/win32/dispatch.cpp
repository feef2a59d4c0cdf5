#include "window/dispatch.hpp"

#include <windows.h>

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "window/win32/dispatch_window.hpp"

namespace velmo::ui {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr const wchar_t* kClassName = L"VelmoDispatch";

// Tasks waiting for the UI thread, oldest first. Never destroyed: job threads may
// still queue while the process ends.
struct TaskQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  HWND window = nullptr;     // the UI thread's message-only window, once it exists
  bool wake_posted = false;  // a kRunTasks message is on its way
};

TaskQueue& task_queue() {
  static auto* queue = new TaskQueue;
  return *queue;
}

// Under the queue's lock: one message wakes the UI thread for every task queued until it runs.
void wake_locked(TaskQueue& queue) {
  if (queue.window == nullptr || queue.wake_posted || queue.tasks.empty()) return;
  queue.wake_posted = PostMessageW(queue.window, kRunTasks, 0, 0) != FALSE;
}

// Runs as many tasks as were queued when the message came, one at a time from the
// queue's front (a task that opens a message box runs the next ones in order from its
// loop); later ones wait for the next message, so input and painting get their turn
// during a flood.
void run_queued_tasks() {
  TaskQueue& queue = task_queue();
  std::size_t budget = 0;
  {
    std::lock_guard lock(queue.mutex);
    queue.wake_posted = false;
    budget = queue.tasks.size();
  }
  for (; budget > 0; --budget) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue.mutex);
      if (queue.tasks.empty()) break;
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
      // A loop that the task runs (a message box's) goes on with the tasks after it.
      wake_locked(queue);
    }
    task();
  }
  std::lock_guard lock(queue.mutex);
  wake_locked(queue);
}

LRESULT CALLBACK dispatch_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTasks) {
    run_queued_tasks();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void win32::start_dispatch_window() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = dispatch_window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  HWND window =
      CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
  TaskQueue& queue = task_queue();
  std::lock_guard lock(queue.mutex);
  queue.window = window;
  wake_locked(queue);
}

void dispatch(std::function<void()> task) {
  TaskQueue& queue = task_queue();
  std::lock_guard lock(queue.mutex);
  queue.tasks.push_back(std::move(task));
  wake_locked(queue);
}

}  // namespace velmo::ui
