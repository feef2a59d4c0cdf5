#include "window/termination_requests.hpp"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace velmo::ui {
namespace {

// UI thread only: set before the loop runs, called by the loop.
std::function<void()>& termination_handler() {
  static std::function<void()> handler;
  return handler;
}

gboolean on_signal(gpointer) {
  termination_handler()();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void on_termination_request(std::function<void()> handler) {
  termination_handler() = std::move(handler);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_signal, nullptr);
}

}  // namespace velmo::ui
