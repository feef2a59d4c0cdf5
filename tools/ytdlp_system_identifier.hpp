#pragma once
// How yt-dlp's updater names the running build and system, the text its update locks
// are matched against: "<variant> Python 3.11.2 (CPython x86_64 64bit) - Linux-…".
// Blocking (a zipapp's name comes from its Python); any thread.

#include <chrono>
#include <optional>
#include <string>

namespace velmo {

// The name a zipapp run by `python` has, as that Python reports it; nothing when it
// does not run.
std::optional<std::string> zipapp_identifier(const std::string& python, std::chrono::milliseconds limit,
                                             unsigned no_window);

// The name of the self-contained build `variant` ("linux_dir") on this system. Its
// Python is inside the build, so the name holds the system only.
std::string self_contained_identifier(const std::string& variant);

}  // namespace velmo
