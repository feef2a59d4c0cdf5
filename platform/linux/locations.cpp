/*
 * Answers where the program and the user's home are, and splits and joins path text with '/' as
 * the separator. The path helpers work on text alone and do not touch the disk; a location that
 * cannot be found comes back as an empty string or no value.
 */
#include "platform/locations.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/path_text.hpp"

namespace velmo::platform {

std::string executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path_to_utf8(path);
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string home_folder() {
  if (auto home = environment_variable("HOME")) return *home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may answer -1 when it knows no size, hence the fallback.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing user gives 0 with the found pointer left null, so both are checked. pw_dir points
  // into the buffer and must be copied before that goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

std::optional<std::string> desktop_folder() { return std::nullopt; }

std::optional<std::string> downloads_folder() { return std::nullopt; }

char path_list_separator() { return ':'; }

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// "/a/b" gives "/a", "/a" gives "/", and "a" gives an empty string.
std::string parent_path(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// The result is a view into the caller's text; "/a/" gives an empty name.
std::string_view last_path_component(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

unsigned no_window_flag() { return 0; }

}  // namespace velmo::platform
