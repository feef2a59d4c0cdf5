#include "window/dispatch.hpp"

#include <glib.h>

#include <deque>
#include <mutex>
#include <utility>

namespace velmo::ui {
namespace {

// Tasks waiting for the UI thread, oldest first. The hand-over is guarded by the
// program's own lock rather than left to GLib's, so the order is the program's to
// keep and thread checkers see every task published before it runs. Never destroyed:
// job threads may still queue while the process ends.
struct TaskQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};

TaskQueue& task_queue() {
  static auto* queue = new TaskQueue;
  return *queue;
}

// Every queued task has one idle source attached after it was queued; each source runs
// the oldest task, so the queue is never empty here and tasks run in queue order.
gboolean run_oldest_task(gpointer) {
  std::function<void()> task;
  {
    TaskQueue& queue = task_queue();
    std::lock_guard lock(queue.mutex);
    task = std::move(queue.tasks.front());
    queue.tasks.pop_front();
  }
  task();
  return G_SOURCE_REMOVE;
}

}  // namespace

void dispatch(std::function<void()> task) {
  {
    TaskQueue& queue = task_queue();
    std::lock_guard lock(queue.mutex);
    queue.tasks.push_back(std::move(task));
  }
  // An idle source always queues. g_main_context_invoke would instead run the task at
  // once on a thread that manages to acquire the context (any thread while the loop
  // is not running), which could put toolkit calls on a job thread. The idle priority
  // lets input, drawing and WebKit's own messages go first, so a flood of reports
  // cannot starve the page.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(source, run_oldest_task, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace velmo::ui
