#pragma once
// Small aids for the Windows platform tests: files beside the test program and a
// fresh temporary folder.

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace velmo::testing {

// A file in the folder that holds the running test program.
inline std::filesystem::path beside_this_test(const wchar_t* name) {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return std::filesystem::path(self).parent_path() / name;
}

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class WindowsTempFolder {
 public:
  WindowsTempFolder() {
    const auto base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0;; ++attempt) {
      path_ = base / (L"velmo-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt));
      if (std::filesystem::create_directory(path_)) return;
    }
  }
  WindowsTempFolder(const WindowsTempFolder&) = delete;
  WindowsTempFolder& operator=(const WindowsTempFolder&) = delete;
  ~WindowsTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velmo::testing
