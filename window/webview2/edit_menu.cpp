/*
 * Compares whole names against a fixed list of four, letter case included, so "Copy" is refused
 * just as an unknown or empty name is.
 */
#include "window/webview2/edit_menu.hpp"

#include <array>
#include <string_view>

namespace velmo::ui::webview2 {

bool kept_in_edit_menu(std::wstring_view name) {
  constexpr std::array<std::wstring_view, 4> kEditActions = {L"cut", L"copy", L"paste", L"selectAll"};
  for (const auto action : kEditActions) {
    if (name == action) return true;
  }
  return false;
}

}  // namespace velmo::ui::webview2
