#pragma once
// The data folder's own subfolders (account/, account/in-use/, yt-dlp/, ffmpeg/)
// are the program's only when they are real folders: a link there would have it
// write, run or delete files wherever the link points. Callers refuse such a folder
// instead of following it.
// Safe on any thread.

#include <filesystem>
#include <string>

#include "platform/path_text.hpp"

namespace velmo::platform {

// Whether `path` itself is a symbolic link or, on Windows, any reparse point (a
// junction, a mount point). A missing or unreadable path is none. Never throws.
bool is_link(const std::filesystem::path& path) noexcept;

// What an operation refused for such a folder answers.
inline std::string linked_folder_refusal(const std::filesystem::path& folder) {
  return path_to_utf8(folder) + " is a link, not a folder of the program's own; it is not followed";
}

}  // namespace velmo::platform
