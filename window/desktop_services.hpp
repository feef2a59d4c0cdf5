#pragma once
// The desktop services of this platform: a folder chooser and the open action.

#include <memory>

#include "shell/desktop.hpp"

namespace velmo {

// Threads: make_desktop() may be called on any thread. The returned object's
// choose_folder and choose_file must be called off the UI thread, and only while the UI thread runs
// the GLib default main loop (the dialog lives there; the caller blocks until it
// closes); on Windows the dialog runs on a thread of its own and needs no loop.
// open_path may be called on any thread and needs no running loop.
std::shared_ptr<Desktop> make_desktop();

}  // namespace velmo
