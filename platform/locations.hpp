#pragma once
// What the operating system says about this process and its user, and its path rules.
// Every function is safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmo::platform {

// Absolute path of the running executable.
std::string executable_path();
// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> environment_variable(const char* name);
// The user's home folder: HOME, else the password database (on Windows the profile
// folder), else empty text.
std::string home_folder();
// The user's desktop and downloads folders where the system records them (they may have
// been moved away from the home folder); nothing where it does not.
std::optional<std::string> desktop_folder();
std::optional<std::string> downloads_folder();
// The separator between entries of PATH.
char path_list_separator();
// `name` appended to `folder` with this platform's separator; an empty folder gives `name`.
std::string join_path(std::string_view folder, std::string_view name);
// The folder part of a path (text before the last separator).
std::string parent_path(std::string_view path);
// The last component of a path by this platform's rules; empty when it ends in a separator.
std::string_view last_path_component(std::string_view path);
// The creation flag that keeps a child from opening a console window (0 where there is none).
unsigned no_window_flag();

}  // namespace velmo::platform
