/*
 * Chooses the yt-dlp build that matches the machine uname reports, and separately flushes the file
 * system behind a folder to disk.
 */
#include "platform/ytdlp_builds.hpp"

#include <fcntl.h>
#include <gnu/libc-version.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <string_view>

namespace velmo::platform {

YtdlpBuildSupport ytdlp_build_support() {
  YtdlpBuildSupport support;
  support.keeps_own_copy = true;
  support.runs_zipapp = true;
  struct utsname system {};
  // If uname fails, only the two flags above are set; the asset names and description keep their
  // defaults.
  if (::uname(&system) != 0) return support;
  const std::string_view machine = system.machine;
  if (machine == "x86_64") {
    support.self_contained_asset = "yt-dlp_linux.zip";
    support.self_contained_program = "yt-dlp_linux";
    support.self_contained_variant = "linux_dir";
  } else if (machine == "aarch64") {
    support.self_contained_asset = "yt-dlp_linux_aarch64.zip";
    support.self_contained_program = "yt-dlp_linux_aarch64";
    support.self_contained_variant = "linux_aarch64_dir";
  }
  // Gives, for example, Linux-6.1.0-x86_64-with-glibc2.36, using the glibc loaded at run time.
  support.system_description = std::string(system.sysname) + "-" + system.release + "-" + system.machine +
                               "-with-glibc" + ::gnu_get_libc_version();
  return support;
}

bool flush_file_system(const std::filesystem::path& folder) noexcept {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // syncfs covers the whole file system containing the folder, so any descriptor on it will do.
  const bool flushed = ::syncfs(fd) == 0;
  ::close(fd);
  return flushed;
}

}  // namespace velmo::platform
