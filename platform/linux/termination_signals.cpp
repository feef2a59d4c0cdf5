#include "platform/termination_signals.hpp"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace velmo::platform {
namespace {

gboolean on_signal(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void on_termination_request(std::function<void()> handler) {
  // Shared by the three sources, which last for the rest of the run.
  auto* held = new std::function<void()>(std::move(handler));
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_signal, held);
}

}  // namespace velmo::platform
