#pragma once
// The page's own address and whether an address the web view reports is that page.
// Both windows refuse every navigation but this one and answer bridge calls only
// while the view shows it. Pure; any thread.
//
// A page address is file:///<absolute path> (the GTK window) or https://<host>/<path>
// (WebView2's mapping of a virtual host onto the program's folder).

#include <string>
#include <string_view>

namespace velmo::ui {

// The page file as a canonical absolute path: "." and ".." parts are resolved the
// way a web view resolves them in a file:// URI.
std::string normal_page_path(const std::string& page_file);

// True when `uri` is `page_uri` itself: same scheme and host (letter case aside, an
// empty host only for an empty one), the same path once percent escapes are decoded
// and "." and ".." parts resolved, and no query; a fragment is allowed. An escape that
// is malformed or hides a '/' or NUL makes an address no page.
bool is_own_page(std::string_view uri, std::string_view page_uri);

}  // namespace velmo::ui
