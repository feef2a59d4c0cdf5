#pragma once
// What the tests expect of the platform they run on, where Linux and Windows differ.

#include <filesystem>
#include <string>
#include <vector>

namespace velmo::testing {

inline constexpr bool kOnWindows = std::filesystem::path::preferred_separator == L'\\';
// The separator the platform layer joins paths with.
inline constexpr char kSeparator = kOnWindows ? '\\' : '/';
// What makes "/a/b" an absolute path here: nothing on Linux, a drive on Windows.
inline const std::string kAbsoluteRoot = kOnWindows ? "C:" : "";
// The creation flag that keeps a child's console hidden (CREATE_NO_WINDOW); none on Linux.
inline constexpr unsigned kNoWindowFlag = kOnWindows ? 0x08000000u : 0u;

// What follows yt-dlp's name on every command line: nothing on Linux, whose command
// lines stay exactly as they were; the option for UTF-8 pipes on Windows.
inline std::vector<std::string> ytdlp_utf8_options() {
  if (kOnWindows) return {"--encoding", "utf-8"};
  return {};
}

}  // namespace velmo::testing
