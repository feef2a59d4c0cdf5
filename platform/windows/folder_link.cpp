#include "platform/folder_link.hpp"

#include <windows.h>

namespace velmo::platform {

// The attributes are the entry's own: they never follow a reparse point.
bool is_link(const std::filesystem::path& path) noexcept {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace velmo::platform
