#pragma once
// The Windows side of dispatch (window/dispatch.hpp): a message-only window of the UI
// thread that is woken with PostMessageW and runs the queued tasks. Every loop of that
// thread that dispatches messages runs them (the main loop, a message box's loop).

namespace velmo::ui::win32 {

// UI thread, once, before the loop runs (start_window_system calls it). Tasks queued
// before this call wait for it.
void start_dispatch_window();

}  // namespace velmo::ui::win32
