/*
 * Holds the view to one address by answering WebKit's policy decisions, and supplies the content
 * policy and settings the view is built with. Each decision goes through on_decide_policy to
 * allowed, which compares the request's URI with page_uri in the shared window state by way of
 * ui::is_own_page. The context menu is filtered separately and needs no state.
 */
#include "window/gtk/page_guard.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "window/page_address.hpp"

namespace velmo::gtk {
namespace {

constexpr std::array kEditActions = {
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
};

// Turns a missing request or URI into "", which is_own_page refuses because it has no scheme.
const char* request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

bool allowed(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, const WindowState& state) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      return ui::is_own_page(request_uri(webkit_navigation_action_get_request(action)), state.page_uri);
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Anything the view cannot show would become a download.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      return webkit_response_policy_decision_is_mime_type_supported(response) &&
             ui::is_own_page(request_uri(webkit_response_policy_decision_get_request(response)), state.page_uri);
    }
    // New-window requests end here, whatever their address.
    default:
      return false;
  }
}

// Settles each decision with either use or ignore; TRUE then keeps WebKit's default handling from
// deciding again.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (allowed(decision, type, state_of(data))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  return keep_edit_actions_only(menu, webkit_hit_test_result_context_is_editable(hit));
}

}  // namespace

// default-src covers the kinds of load not listed, such as connections and frames. base-uri and
// form-action do not fall back to it, so they have to be named.
const char* content_security_policy() {
  return "default-src 'none'; script-src 'unsafe-inline' file:; style-src 'unsafe-inline' file:; "
         "img-src data: blob: file:; font-src data: file:; media-src data: blob: file:; "
         "base-uri 'none'; form-action 'none'";
}

GObjectHolder<WebKitSettings> page_settings() {
  GObjectHolder<WebKitSettings> settings(webkit_settings_new());
  WebKitSettings* s = settings.get();
  webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(s, FALSE);
  webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// Separators go too, as they carry none of the four actions. In an editable field, a menu of cut,
// copy, a separator and reload keeps two items and gives false; elsewhere the same menu is emptied
// and gives true, which on_context_menu returns to suppress it.
bool keep_edit_actions_only(WebKitContextMenu* menu, bool editable) {
  std::vector<WebKitContextMenuItem*> unwanted;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    const auto action = webkit_context_menu_item_get_stock_action(item);
    const bool edit = std::find(kEditActions.begin(), kEditActions.end(), action) != kEditActions.end();
    if (!editable || !edit) unwanted.push_back(item);
  }
  // Removal waits until the walk is over, because it changes the list being walked.
  for (WebKitContextMenuItem* item : unwanted) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0;
}

// Call before the first load, or that navigation is not judged. The decide-policy connection keeps
// the state alive.
void guard_page(WebKitWebView* view, const std::shared_ptr<WindowState>& state) {
  connect_with_state(view, "decide-policy", on_decide_policy, state);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace velmo::gtk
