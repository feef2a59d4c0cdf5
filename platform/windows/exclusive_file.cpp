#include "platform/exclusive_file.hpp"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <exception>
#include <random>
#include <string>

#include "platform/windows/handle.hpp"

namespace velmo::platform {
namespace {

std::wstring random_name() {
  std::random_device entropy;
  const std::uint64_t value = (std::uint64_t{entropy()} << 32) | entropy();
  wchar_t name[32];
  std::swprintf(name, 32, L".velmo-%016llx.tmp", static_cast<unsigned long long>(value));
  return name;
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// CREATE_NEW fails on any existing entry; with FILE_FLAG_OPEN_REPARSE_POINT a
// reparse point is never followed, and the handle's own attributes confirm that
// the file opened is a plain new one. No sharing keeps everybody else out.
windows::Handle create_new(const std::filesystem::path& folder, std::wstring& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = (folder / random_name()).native();
    windows::Handle file(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      return {};
    }
    return file;
  }
  return {};
}

}  // namespace

NewFileFailure place_new_file(const std::filesystem::path& target, std::string_view content) noexcept {
  try {
    std::wstring temporary;
    windows::Handle file =
        create_new(target.has_parent_path() ? target.parent_path() : std::filesystem::path(L"."), temporary);
    if (!file) return NewFileFailure::not_created;
    // Once flushed, the content is on disk whatever closing the handle answers.
    const bool written = write_all(file.get(), content) && ::FlushFileBuffers(file.get()) != 0;
    file.reset();
    if (!written) {
      ::DeleteFileW(temporary.c_str());
      return NewFileFailure::not_written;
    }
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ::DeleteFileW(temporary.c_str());
      return NewFileFailure::not_renamed;
    }
    return NewFileFailure::none;
  } catch (const std::exception&) {
    // Only allocation and the random source throw, before a file exists.
    return NewFileFailure::not_created;
  }
}

}  // namespace velmo::platform
