/*
 * Detects a symbolic link from the entry's own mode bits.
 */
#include "platform/folder_link.hpp"

#include <sys/stat.h>

namespace velmo::platform {

bool is_link(const std::filesystem::path& path) noexcept {
  struct stat facts {};
  // stat would follow the link and report its target's type.
  return ::lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

}  // namespace velmo::platform
