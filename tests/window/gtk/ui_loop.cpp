#include "ui_loop.hpp"

#include <glib.h>

#include <thread>

namespace velmo::testing {

bool run_ui_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Not blocking: `done` may turn true on another thread without waking the context.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace velmo::testing
