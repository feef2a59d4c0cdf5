#pragma once
// The system's requests to end the program (on Linux: SIGTERM, SIGINT, SIGHUP),
// turned into a call on the UI thread so that they take the program's own way out.

#include <functional>

namespace velmo::ui {

// UI thread, once, before the loop runs. From then on each such request calls
// `handler` on the UI thread, during the loop, instead of ending the process at once.
void on_termination_request(std::function<void()> handler);

}  // namespace velmo::ui
