#pragma once
// The bridge between the page and Api: `window.api` in the page, and the native
// message handler that runs each call off the UI thread and answers the page's
// Promise on the UI thread.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/window.hpp"
#include "shell/api.hpp"

namespace velmo::gtk {

// The name under which the page posts bridge messages (window.webkit.messageHandlers.<name>).
inline constexpr const char* kBridgeHandlerName = "velmo";

// The user script that defines `window.api`: a frozen object with one method per
// name, each posting {method, args} and returning the Promise of the answer; a
// failure rejects it with an Error that carries the failure's text. Arguments are
// passed as JSON.stringify writes them (a function becomes null; a cycle fails).
std::string bridge_script(const std::vector<std::string>& method_names);

// The outcome of one bridge message.
struct BridgeAnswer {
  bool ok = false;
  std::string text;  // ok: the result as JSON text; otherwise the failure's text
};

// Any thread but the UI thread (an operation may block). Serves one message, given
// as JSON text {"method": name, "args": [...]}; never throws.
BridgeAnswer serve_bridge_message(Api& api, std::string_view message_json) noexcept;

// UI thread. Defines `window.api` in the top frame of the page (and nowhere else)
// and answers its messages while the view shows the page itself.
void install_page_bridge(WebKitUserContentManager* manager, const std::shared_ptr<WindowState>& state);

}  // namespace velmo::gtk
