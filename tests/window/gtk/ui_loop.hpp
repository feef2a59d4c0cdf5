#pragma once
// Running the GLib default main loop on a test's main thread, which thereby plays
// the UI thread.

#include <chrono>
#include <functional>

namespace velmo::testing {

// Iterates the default main context on this thread until `done` answers true
// (checked between iterations) or `limit` runs out. True when `done` answered true.
bool run_ui_loop_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace velmo::testing
