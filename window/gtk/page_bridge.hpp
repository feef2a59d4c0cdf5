#pragma once
// The bridge between the page and Api in WebKitGTK: `window.api` in the page, and the
// native message handler that runs each call off the UI thread and answers the
// page's Promise on the UI thread.

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/api.hpp"
#include "window/bridge_protocol.hpp"
#include "window/gtk/window_state.hpp"

namespace velmo::gtk {

// UI thread. Defines `window.api` in the top frame of the page (and nowhere else)
// and answers its messages while the view shows the page itself.
void install_page_bridge(WebKitUserContentManager* manager, const std::shared_ptr<WindowState>& state);

}  // namespace velmo::gtk
