#pragma once
// The question both windows put to the page when the user closes it while jobs run.
// Pure; any thread.

#include <cstddef>
#include <string>

namespace velmo::ui {

// A JavaScript expression: true only when the page's confirmClose(running) answers
// exactly true, having taken the question over (the window then waits for quit);
// anything else, a page without confirmClose included, means close now.
std::string close_question(std::size_t running);

}  // namespace velmo::ui
