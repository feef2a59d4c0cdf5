#pragma once
// The python3 that runs Velmo's zipapp copy of yt-dlp. Blocks while it asks the
// interpreter for its version; call it on a worker thread.

#include <chrono>
#include <optional>
#include <string>

namespace velmo {

struct PythonRuntime {
  std::string path;
  int major = 0, minor = 0;
};

// yt-dlp's current releases need at least this Python.
inline constexpr int kMinimumPythonMinor = 10;

// The first python3 on PATH and its version; nothing when there is none or it does
// not answer within `limit`.
std::optional<PythonRuntime> find_python(const std::optional<std::string>& path_variable, unsigned no_window,
                                         std::chrono::milliseconds limit = std::chrono::seconds(10));

// "3.11" from `python3 -c` output such as "3.11\n"; nothing for anything else.
std::optional<PythonRuntime> read_python_version(std::string path, std::string_view output);

}  // namespace velmo
