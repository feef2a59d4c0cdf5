#include "platform/file_identity.hpp"

#include <windows.h>

#include "platform/windows/handle.hpp"

namespace velmo::platform {

// The volume's serial number and the file's index; opening with no access rights and
// every sharing mode disturbs no other user of the file.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) noexcept {
  windows::Handle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
}

}  // namespace velmo::platform
