/*
 * Checks the page's content security policy as text, and the filter for its context menu on real
 * WebKit menu objects. Each menu case builds a menu from a list of actions, has
 * keep_edit_actions_only change it in place, and reads the remaining actions back for comparison.
 */
#include "window/gtk/page_guard.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace velmo::gtk {
namespace {

TEST(PageGuardTest, ThePolicyAllowsNothingRemote) {
  const std::string policy = content_security_policy();
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
  // Searched as plain substrings, so "http" also catches "https". The two directives must be
  // absent because a directive of their own would replace the 'none' they otherwise take from
  // default-src.
  for (const char* remote : {"http", "*", "'unsafe-eval'", "connect-src", "frame-src"}) {
    EXPECT_EQ(policy.find(remote), std::string::npos) << remote;
  }
}

// Lets a unique_ptr give back the reference from webkit_context_menu_new at the end of each case,
// also when an expectation fails.
struct MenuUnref {
  void operator()(WebKitContextMenu* menu) const { g_object_unref(menu); }
};

std::vector<WebKitContextMenuAction> actions_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> actions;
  // The list belongs to the menu, so it is walked but not freed.
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    actions.push_back(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(node->data)));
  }
  return actions;
}

TEST(PageGuardTest, ContextMenuKeepsOnlyEditActionsInFields) {
  const std::vector<WebKitContextMenuAction> offered = {
      WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
      WEBKIT_CONTEXT_MENU_ACTION_CUT,
      WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE,
      WEBKIT_CONTEXT_MENU_ACTION_DELETE,
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
      WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
      WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
      WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
      WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
  };
  struct Case {
    bool editable;
    std::vector<WebKitContextMenuAction> offered;
    std::vector<WebKitContextMenuAction> kept;
  };
  // In a field, cut, copy, paste and select all stay, in the order offered; delete, emoji and the
  // separator go. Outside a field even copy is removed.
  const std::vector<Case> cases = {
      {true,
       offered,
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {false, offered, {}},
      {false, {WEBKIT_CONTEXT_MENU_ACTION_COPY}, {}},
      {true, {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION}, {}},
      {true, {}, {}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<WebKitContextMenu, MenuUnref> menu(webkit_context_menu_new());
    for (auto action : c.offered) {
      // In these tables NO_ACTION stands for a separator, which needs its own constructor.
      webkit_context_menu_append(menu.get(), action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                                 ? webkit_context_menu_item_new_separator()
                                                 : webkit_context_menu_item_new_from_stock_action(action));
    }
    const bool hidden = keep_edit_actions_only(menu.get(), c.editable);
    EXPECT_EQ(actions_of(menu.get()), c.kept) << "editable " << c.editable << ", " << c.offered.size() << " offered";
    // The result must be true exactly when nothing is left, including for a menu that was empty
    // from the start.
    EXPECT_EQ(hidden, c.kept.empty());
  }
}

}  // namespace
}  // namespace velmo::gtk
