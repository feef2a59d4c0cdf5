#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <string>

#include "platform/linux/fd_writes.hpp"

namespace velmo::platform {
namespace {

// The process id keeps names from different programs apart; the random part keeps
// apart the threads of one program.
std::string unique_suffix() {
  std::random_device entropy;
  const std::uint64_t value = (std::uint64_t{entropy()} << 32) | entropy();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
  return ".tmp-" + std::to_string(::getpid()) + "-" + hex;
}

// O_EXCL guarantees that the file is new and nobody else writes to it.
// Answers the descriptor (or -1) and sets `name` to the file's path.
int create_unique_file(const std::string& prefix, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = prefix + unique_suffix();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The replacement should not change who may read the file; a failure here is
// not worth losing the new content for.
void keep_permissions(int fd, const std::filesystem::path& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
}

// Makes the rename itself survive a power cut. Best effort: once the rename has
// happened the new content is in place whatever this answers.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Missing folders are made 0700, as the XDG base directory rules ask of a data folder.
bool make_missing_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return true;
  const std::filesystem::path parent = folder.parent_path();
  if (parent != folder && !make_missing_folders(parent)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

enum class Access { kept, private_to_owner };

bool replace(const std::filesystem::path& target, std::string_view content, Access access) noexcept {
  try {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (!make_missing_folders(folder)) return false;
    std::string temp;
    const int fd = create_unique_file(target.string(), access == Access::kept ? 0666 : 0600, temp);
    if (fd < 0) return false;
    // A private file keeps its creation mode, which the umask can only narrow.
    if (access == Access::kept) keep_permissions(fd, target);
    const bool written = write_all(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
      ::unlink(temp.c_str());
      return false;
    }
    sync_folder(folder);
    return true;
  } catch (const std::exception&) {
    // Only allocation and the random source can throw, both before a file exists.
    return false;
  }
}

}  // namespace

bool may_create_files_in(const std::filesystem::path& folder) noexcept {
  try {
    std::filesystem::path existing = folder.empty() ? "." : folder;
    std::error_code ec;
    while (!std::filesystem::exists(existing, ec)) {
      const std::filesystem::path parent = existing.parent_path();
      if (parent.empty() || parent == existing) return false;
      existing = parent;
    }
    return std::filesystem::is_directory(existing, ec) && ::access(existing.c_str(), W_OK | X_OK) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool replace_file_durably(const std::filesystem::path& target, std::string_view content) noexcept {
  return replace(target, content, Access::kept);
}

bool replace_private_file_durably(const std::filesystem::path& target, std::string_view content) noexcept {
  return replace(target, content, Access::private_to_owner);
}

bool is_private_file_of_this_user(const std::filesystem::path& path) noexcept {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0) return false;
  return S_ISREG(facts.st_mode) && facts.st_uid == ::geteuid() && (facts.st_mode & 077) == 0;
}

}  // namespace velmo::platform
