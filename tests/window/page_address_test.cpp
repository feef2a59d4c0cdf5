/*
 * Checks how the page's path is normalised and how a URI is recognised as the program's own page.
 * The URI tests run tables of addresses against one fixed own address, first a file URI and then
 * an https one, and expect is_own_page to accept different spellings of the same page and refuse
 * everything else. A mismatch prints the URI and the loop goes on, so one run shows all the wrong
 * rows.
 */
#include "window/page_address.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.hpp"

namespace velmo::ui {
namespace {

TEST(PageAddressTest, NormalPagePathResolvesDotPartsAndRelativePaths) {
  // Expected paths are built from the root of the current folder, not from a fixed "/", so they
  // also hold where a root has a drive name.
  const auto root = std::filesystem::current_path().root_path();
  const auto expect = [&](const char* relative_to_root) {
    return platform::path_to_utf8((root / platform::path_from_utf8(relative_to_root)).lexically_normal());
  };
  EXPECT_EQ(normal_page_path(platform::path_to_utf8(root / "opt/velmo/./res/../ui.html")), expect("opt/velmo/ui.html"));
  EXPECT_EQ(normal_page_path(platform::path_to_utf8(root / "opt//velmo/ui.html")), expect("opt/velmo/ui.html"));
  // A relative path is taken from the working folder, so the result is absolute.
  EXPECT_EQ(normal_page_path("ui.html"), platform::path_to_utf8(std::filesystem::current_path() / "ui.html"));
}

struct Case {
  std::string uri;
  bool own;
};

TEST(PageAddressTest, OnlyThePageFileItselfIsOwn) {
  // Written with escapes on purpose: the rows below spell the same path with lower-case escapes or
  // with none, and both must still match.
  const std::string own = "file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html";
  // A fragment never matters, while a query makes the address foreign. In "#?x" the '?' comes
  // after the '#', so it is part of the fragment and the page stays own. An escaped '/' does not
  // count as a separator, and cut-off or invalid escapes such as "%6" and "%GG" are refused. A
  // host is refused too, even localhost.
  const std::vector<Case> cases = {
      {own, true},
      {own + "#list", true},
      {own + "#", true},
      {"file:///opt/velmo%20app/%e7%95%8c%e9%9d%a2/ui.html", true},  // lower-case escapes
      {"file:///opt/velmo app/界面/ui.html", true},                  // unescaped
      {"file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/../%E7%95%8C%E9%9D%A2/ui.html", true},
      {"file:///opt/velmo%20app/./%E7%95%8C%E9%9D%A2//ui.html", true},
      {"FILE:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html", true},
      {own + "?x=1", false},
      {own + "#?x", true},
      {"file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/other.html", false},
      {"file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html.bak", false},
      {"file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html/", false},
      {"file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2%2Fui.html", false},  // an escaped '/'
      {"file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html%00", false},
      {"file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.htm%6", false},
      {"file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html%", false},
      {"file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.htm%GG", false},
      {"file://localhost/opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html", false},
      {"file://evil.example/opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html", false},
      {"http://127.0.0.1/opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html", false},
      {"https://example.com/#file:///opt/velmo%20app/%E7%95%8C%E9%9D%A2/ui.html", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_page(c.uri, own), c.own) << c.uri;
}

// WebView2 shows the page from a virtual host mapped onto the program's folder.
TEST(PageAddressTest, OnAVirtualHostOnlyThatHostsPageIsOwn) {
  const std::string own = "https://velmo.invalid/ui.html";
  // The host is compared without regard to case and dot parts are resolved, but another scheme, a
  // port or a user name makes the address foreign. "velmo.invalid.example" begins with the right
  // host, so comparing only the beginning would wrongly accept it.
  const std::vector<Case> cases = {
      {own, true},
      {own + "#tools", true},
      {"https://VELMO.invalid/ui.html", true},
      {"https://velmo.invalid/./ui.html", true},
      {"https://velmo.invalid/x/../ui.html", true},
      {"https://velmo.invalid/ui.html?debug", false},
      {"https://velmo.invalid/other.html", false},
      {"https://velmo.invalid/WebView2Loader.dll", false},
      {"https://velmo.invalid.example/ui.html", false},
      {"https://velmo.invalid:8443/ui.html", false},
      {"https://user@velmo.invalid/ui.html", false},
      {"http://velmo.invalid/ui.html", false},
      {"file:///ui.html", false},
      {"https://velmo.invalid", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_page(c.uri, own), c.own) << c.uri;
}

}  // namespace
}  // namespace velmo::ui
