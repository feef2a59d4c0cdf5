#include "window/webview2/user_data_folder.hpp"

#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>

namespace velmo::ui::webview2 {

std::optional<std::wstring> user_data_folder_under(std::wstring_view local_app_data) {
  const std::filesystem::path base(local_app_data);
  if (local_app_data.empty() || !base.is_absolute()) return std::nullopt;
  return (base / L"Velmo" / L"WebView2").lexically_normal().wstring();
}

std::optional<std::wstring> user_data_folder() {
  PWSTR found = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &found);
  std::optional<std::wstring> folder;
  if (SUCCEEDED(result) && found != nullptr) folder = user_data_folder_under(found);
  CoTaskMemFree(found);
  return folder;
}

}  // namespace velmo::ui::webview2
