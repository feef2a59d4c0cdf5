#include "platform/dispatch.hpp"

#include <glib.h>

#include <memory>
#include <utility>

namespace velmo::platform {
namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void dispatch(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  // An idle source always queues. g_main_context_invoke would instead run the task at
  // once on a thread that manages to acquire the context (any thread while the loop
  // is not running), which could put toolkit calls on a job thread. Sources of one
  // priority are dispatched in the order they were attached. The idle priority lets
  // input, drawing and WebKit's own messages go first, so a flood of reports cannot
  // starve the page.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(source, run_task, owned.release(), destroy_task);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace velmo::platform
