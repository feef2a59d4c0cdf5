/*
 * Identifies a file by its device and inode numbers, taking a symbolic link as itself rather than
 * its target; a failing lstat gives no identity.
 */
#include "platform/file_identity.hpp"

#include <sys/stat.h>

namespace velmo::platform {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) noexcept {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace velmo::platform
