#pragma once
// The user scripts that define `window.api` in the page: a frozen object with one
// method per name, each sending {method, args} and returning the Promise of the
// answer; a failure rejects it with an Error that carries the failure's text.
// Arguments are passed as JSON.stringify writes them (a function becomes null; a
// cycle fails at once). Pure; any thread.

#include <string>
#include <vector>

namespace velmo::ui {

// The name under which the page posts bridge messages in WebKitGTK
// (window.webkit.messageHandlers.<name>).
inline constexpr const char* kBridgeHandlerName = "velmo";

// For WebKitGTK: each call is a message whose reply settles the Promise.
std::string webkit_bridge_script(const std::vector<std::string>& method_names);

// For WebView2: each call is posted through window.chrome.webview with a number, and
// the answer message {id, ok, text} carrying that number settles it. Defines nothing
// where window.chrome.webview is missing.
std::string webview2_bridge_script(const std::vector<std::string>& method_names);

}  // namespace velmo::ui
