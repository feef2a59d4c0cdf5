/*
 * Asks the shell for the user's local application data folder and appends a fixed subfolder to it,
 * giving nothing when the shell fails or the path is not absolute.
 */
#include "window/webview2/user_data_folder.hpp"

#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <cwctype>

namespace velmo::ui::webview2 {
namespace {

// A drive's path (C:\...) or a share's (\\server\...).
bool is_absolute(std::wstring_view path) {
  // The length check comes first because it guards the three indexed characters. C: alone and C:x
  // are not absolute.
  const bool drive =
      path.size() >= 3 && std::iswalpha(path[0]) != 0 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  return drive || path.starts_with(L"\\\\");
}

}  // namespace

std::optional<std::wstring> user_data_folder_under(std::wstring_view local_app_data) {
  if (!is_absolute(local_app_data)) return std::nullopt;
  std::wstring folder(local_app_data);
  while (folder.ends_with(L'\\') || folder.ends_with(L'/')) folder.pop_back();
  return folder + L"\\Velmo\\WebView2";
}

std::optional<std::wstring> user_data_folder() {
  PWSTR found = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &found);
  std::optional<std::wstring> folder;
  if (SUCCEEDED(result) && found != nullptr) folder = user_data_folder_under(found);
  // Needed after a failure too; CoTaskMemFree accepts null.
  CoTaskMemFree(found);
  return folder;
}

}  // namespace velmo::ui::webview2
