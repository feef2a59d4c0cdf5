#pragma once
// Which entries of the web view's own context menu the page keeps: in an editable
// field only cut, copy, paste and select-all; elsewhere no menu at all. Pure; any thread.

#include <string_view>

namespace velmo::ui::webview2 {

// `name` is the entry's name as WebView2 gives it ("cut", "copy", "paste", "selectAll"...).
bool kept_in_edit_menu(std::wstring_view name);

}  // namespace velmo::ui::webview2
