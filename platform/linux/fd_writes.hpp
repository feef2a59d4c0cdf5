#pragma once
// Writing a whole buffer to a file descriptor, for this folder's file services.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace velmo::platform {

// False when a write fails; a write cut short by a signal is taken up again.
inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace velmo::platform
