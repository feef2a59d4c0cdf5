#pragma once
// What keeps the view on the program's own page: the navigation policy, the
// content security policy for every document, the engine settings and the
// context menu. UI thread only.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "window/gtk/glib_holders.hpp"
#include "window/gtk/window_state.hpp"

namespace velmo::gtk {

// Applied to every document of the view, in addition to the page's own policy: no
// remote scripts, styles, images, fonts, media, frames, connections or forms.
const char* content_security_policy();

// Settings of the view: no access from the page to other files, no developer tools,
// no console output, memory-saving choices that do not change the page.
GObjectHolder<WebKitSettings> page_settings();

// Keeps only cut, copy, paste and select-all, and those only in editable fields.
// Returns true when nothing is left (the menu is then not shown).
bool keep_edit_actions_only(WebKitContextMenu* menu, bool editable);

// Refuses every navigation other than to the page itself, every new window and
// every download; filters the context menu.
void guard_page(WebKitWebView* view, const std::shared_ptr<WindowState>& state);

}  // namespace velmo::gtk
