#include "platform/locations.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/windows/wide_text.hpp"

namespace velmo::platform {
namespace {

using windows::to_utf8;
using windows::to_wide;

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::size_t last_separator(std::string_view path) { return path.find_last_of("\\/"); }

// Where the shell keeps a known folder for this user, which may have been moved away
// from the profile folder (to another drive, or a synchronised folder).
std::optional<std::string> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* found = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found);
  std::optional<std::string> path;
  if (SUCCEEDED(result) && found != nullptr && *found != L'\0') path = to_utf8(found);
  ::CoTaskMemFree(found);
  return path;
}

}  // namespace

std::string executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return to_utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small a buffer gives the size needed, counting the terminating NUL.
    if (length < value.size()) {
      value.resize(length);
      return to_utf8(value);
    }
    value.resize(length);
  }
}

std::string home_folder() {
  if (auto profile = known_folder(FOLDERID_Profile)) return *profile;
  return environment_variable("USERPROFILE").value_or("");
}

std::optional<std::string> desktop_folder() { return known_folder(FOLDERID_Desktop); }

std::optional<std::string> downloads_folder() { return known_folder(FOLDERID_Downloads); }

char path_list_separator() { return ';'; }

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && !is_separator(joined.back())) joined += '\\';
  joined += name;
  return joined;
}

std::string parent_path(std::string_view path) {
  const auto separator = last_separator(path);
  if (separator == std::string_view::npos) return {};
  // The separator of a drive's root ("C:\") or of the root itself belongs to the parent.
  const bool root = separator == 0 || (separator == 2 && path[1] == ':');
  return std::string(path.substr(0, root ? separator + 1 : separator));
}

std::string_view last_path_component(std::string_view path) {
  const auto separator = last_separator(path);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

unsigned no_window_flag() { return CREATE_NO_WINDOW; }

}  // namespace velmo::platform
