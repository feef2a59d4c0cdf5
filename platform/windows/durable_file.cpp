#include "platform/durable_file.hpp"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <exception>
#include <random>
#include <string>

namespace velmo::platform {
namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    if (!valid()) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// The process id keeps names from different programs apart; the random part keeps
// apart the threads of one program.
std::wstring unique_suffix() {
  std::random_device entropy;
  const std::uint64_t value = (std::uint64_t{entropy()} << 32) | entropy();
  wchar_t hex[17];
  std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(value));
  return L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + hex;
}

// CREATE_NEW guarantees that the file is new; no sharing keeps everybody else out
// until it is complete. Sets `name` to the file's path.
HANDLE create_unique_file(const std::wstring& prefix, std::wstring& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = prefix + unique_suffix();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// The new file takes its folder's inherited access rules. Write-through makes the
// rename itself durable, so no folder flush is needed.
bool replace_file_durably(const std::filesystem::path& target, std::string_view content) noexcept {
  try {
    std::wstring temp;
    FileHandle file(create_unique_file(target.native(), temp));
    if (!file.valid()) return false;
    const bool written = write_all(file.get(), content) && FlushFileBuffers(file.get()) != 0;
    const bool closed = file.close();
    if (!written || !closed ||
        !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DeleteFileW(temp.c_str());
      return false;
    }
    return true;
  } catch (const std::exception&) {
    // Only allocation and the random source can throw, before any file exists.
    return false;
  }
}

}  // namespace velmo::platform
