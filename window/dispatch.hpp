#pragma once
// The one way onto the UI thread, the thread that runs the window loop.

#include <functional>

namespace velmo::ui {

// Any thread, the UI thread included, before or while the loop runs. Queues `task`
// to run later on the UI thread, during the loop; it never runs inside this call.
// Tasks run in the order they were queued, whichever threads queued them. A task
// still queued when the loop stops for good never runs. `task` is destroyed on the
// UI thread after it has run. A task must not throw.
void dispatch(std::function<void()> task);

}  // namespace velmo::ui
