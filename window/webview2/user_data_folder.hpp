#pragma once
// Where the web view keeps its own files (its profile: caches, the page's storage):
// <local application data>\Velmo\WebView2, never the program's folder, which may not
// take new files.

#include <optional>
#include <string>
#include <string_view>

namespace velmo::ui::webview2 {

// Pure. The folder under `local_app_data`; nothing when that is not an absolute path
// (empty, or relative), and the web view then takes its default.
std::optional<std::wstring> user_data_folder_under(std::wstring_view local_app_data);

// The folder under the user's local application data (FOLDERID_LocalAppData).
std::optional<std::wstring> user_data_folder();

}  // namespace velmo::ui::webview2
