#include "platform/exclusive_file.hpp"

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

std::string random_name() {
  std::random_device entropy;
  const std::uint64_t value = (std::uint64_t{entropy()} << 32) | entropy();
  char name[32];
  std::snprintf(name, sizeof name, ".velmo-%016llx.tmp", static_cast<unsigned long long>(value));
  return name;
}

// O_EXCL fails on any existing entry, a dangling link too; O_NOFOLLOW says so
// again for systems that would follow one.
int create_new(const std::filesystem::path& folder, std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = (folder / random_name()).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

NewFileFailure place_new_file(const std::filesystem::path& target, std::string_view content) noexcept {
  try {
    std::string temporary;
    const int fd = create_new(target.has_parent_path() ? target.parent_path() : ".", temporary);
    if (fd < 0) return NewFileFailure::not_created;
    const bool written = write_all(fd, content) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
      ::unlink(temporary.c_str());
      return NewFileFailure::not_written;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return NewFileFailure::not_renamed;
    }
    return NewFileFailure::none;
  } catch (const std::exception&) {
    // Only allocation and the random source throw, before a file exists.
    return NewFileFailure::not_created;
  }
}

}  // namespace velmo::platform
