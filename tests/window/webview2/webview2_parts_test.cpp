// The window's parts that need no WebView2 runtime: sizes for a screen density, the
// web view's data folder, the page's addresses and the start-up failure messages.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "window/page_address.hpp"
#include "window/webview2/edit_menu.hpp"
#include "window/webview2/page_location.hpp"
#include "window/webview2/startup_failure.hpp"
#include "window/webview2/user_data_folder.hpp"
#include "window/webview2/window_geometry.hpp"

namespace velmo::ui::webview2 {
namespace {

// Sizes grow by dpi / 96, so 700 at 120 dpi becomes 700 * 120 / 96 = 875. A density of 0 counts as
// 96 and leaves the sizes unscaled.
TEST(WindowGeometry, ScalesTheLeastAndDefaultSizesForEachDensity) {
  struct Case {
    unsigned dpi;
    PixelSize least;
    PixelSize standard;
  };
  const Case cases[] = {
      {96, {700, 560}, {820, 680}},
      {0, {700, 560}, {820, 680}},
      {120, {875, 700}, {1025, 850}},
      {144, {1050, 840}, {1230, 1020}},
      {168, {1225, 980}, {1435, 1190}},
      {192, {1400, 1120}, {1640, 1360}},
      // 700 * 110 / 96 = 802.08, 560 * 110 / 96 = 641.67: rounded to the nearest pixel.
      {110, {802, 642}, {940, 779}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaled_for_dpi({kMinWidth, kMinHeight}, c.dpi), c.least) << c.dpi;
    EXPECT_EQ(scaled_for_dpi({kWidth, kHeight}, c.dpi), c.standard) << c.dpi;
  }
}

// Only exact names are kept: a capital letter, a trailing space or an unknown name is enough to
// drop an entry.
TEST(EditMenu, KeepsOnlyTheEditingEntries) {
  for (const wchar_t* kept : {L"cut", L"copy", L"paste", L"selectAll"}) EXPECT_TRUE(kept_in_edit_menu(kept)) << kept;
  for (const wchar_t* dropped : {L"inspectElement", L"reload", L"back", L"print", L"saveAs", L"emoji",
                                 L"pasteAndMatchStyle", L"copyLinkLocation", L"other", L"Copy", L"", L"cut "}) {
    EXPECT_FALSE(kept_in_edit_menu(dropped)) << dropped;
  }
}

// A trailing backslash is not doubled, and a network share is accepted. Paths that depend on a
// current drive or folder give no value: "C:AppData" is relative to the current folder of C:, and
// "\\Local" to the current drive.
TEST(UserDataFolder, LiesUnderLocalApplicationDataOnly) {
  EXPECT_EQ(user_data_folder_under(L"C:\\Users\\李\\AppData\\Local"),
            L"C:\\Users\\李\\AppData\\Local\\Velmo\\WebView2");
  EXPECT_EQ(user_data_folder_under(L"C:\\Users\\a\\AppData\\Local\\"),
            L"C:\\Users\\a\\AppData\\Local\\Velmo\\WebView2");
  EXPECT_EQ(user_data_folder_under(L"C:\\"), L"C:\\Velmo\\WebView2");
  EXPECT_EQ(user_data_folder_under(L"\\\\server\\home\\Local"), L"\\\\server\\home\\Local\\Velmo\\WebView2");
  for (const wchar_t* unusable : {L"", L"AppData\\Local", L"C:AppData", L"\\Local"}) {
    EXPECT_FALSE(user_data_folder_under(unusable).has_value()) << unusable;
  }
}

// Asks the running system, whose profile path differs between machines, so only the fixed ending
// is compared.
TEST(UserDataFolder, TheSystemsFolderGivesOne) {
  const auto folder = user_data_folder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->ends_with(L"\\Velmo\\WebView2")) << *folder;
}

// The folder stays a plain Windows path, while both addresses are escaped. `uri` carries just the
// file's name after the host, and `file_uri` the whole path with forward slashes.
TEST(PageLocation, AddressesNameThePageAndPassTheOwnPageCheck) {
  const PageLocation plain = page_location("C:\\Program Files\\Velmo\\ui.html");
  EXPECT_EQ(plain.folder, "C:\\Program Files\\Velmo");
  EXPECT_EQ(plain.uri, "https://velmo.invalid/ui.html");
  EXPECT_EQ(plain.file_uri, "file:///C:/Program%20Files/Velmo/ui.html");

  // Letters beyond ASCII, '#', '?' and '%' in a name are escaped, so the address still names the file.
  const PageLocation odd = page_location("D:\\下载\\a#b?c%d\\页 面.html");
  EXPECT_EQ(odd.folder, "D:\\下载\\a#b?c%d");
  // Each byte of the name's UTF-8 form is escaped: 页 is E9 A1 B5, the space is 20 and 面 is E9 9D
  // A2.
  EXPECT_EQ(odd.uri, "https://velmo.invalid/%E9%A1%B5%20%E9%9D%A2.html");
  // Left as they are, '#' would start a fragment, '?' a query and '%' an escape, and the address
  // would name another file.
  EXPECT_EQ(odd.file_uri, "file:///D:/%E4%B8%8B%E8%BD%BD/a%23b%3Fc%25d/%E9%A1%B5%20%E9%9D%A2.html");
  for (const PageLocation& page : {plain, odd}) {
    EXPECT_TRUE(is_own_page(page.uri, page.uri));
    EXPECT_TRUE(is_own_page(page.file_uri, page.file_uri));
    // The two forms are not interchangeable: a page counts as the own page only under the form of
    // address it is compared with.
    EXPECT_FALSE(is_own_page(page.uri, page.file_uri));
  }

  // A page at a drive's root is mapped from the root, not from the drive's current folder.
  EXPECT_EQ(page_location("E:\\ui.html").folder, "E:\\");
}

// The text depends on both the kind of failure and the code. With environment_failed, a file that
// was not found asks for the runtime and gives the link, while denied access gives no link.
TEST(StartupFailure, EachMessageSaysWhatIsMissingAndWhereItComesFrom) {
  const std::wstring runtime = L"需要 Microsoft Edge WebView2 运行时";
  const std::wstring link = kRuntimeDownload;
  struct Case {
    StartupFailure failure;
    long result;
    std::wstring expected;
    bool names_link;
  };
  // Windows error codes appear in their HRESULT form: ERROR_INVALID_WINDOW_HANDLE is 1400, or
  // 0x578, and so is shown as 0x80070578.
  const Case cases[] = {
      {StartupFailure::loader_missing, 0, L"WebView2Loader.dll 不在程序文件夹中", false},
      {StartupFailure::environment_failed, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), runtime, true},
      {StartupFailure::environment_failed, E_ACCESSDENIED, L"拒绝访问，0x80070005", false},
      {StartupFailure::environment_failed, E_FAIL, L"0x80004005", true},
      {StartupFailure::view_failed, E_OUTOFMEMORY, L"0x8007000E", true},
      {StartupFailure::window_failed, HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), L"0x80070578", false},
  };
  for (const Case& c : cases) {
    const std::wstring text = startup_failure_text(c.failure, c.result);
    EXPECT_NE(text.find(c.expected), std::wstring::npos) << static_cast<int>(c.failure) << " " << c.result;
    // Checks both directions, so a link in a message that should have none fails just as a missing
    // one does.
    EXPECT_EQ(text.find(link) != std::wstring::npos, c.names_link) << static_cast<int>(c.failure) << " " << c.result;
  }
}

}  // namespace
}  // namespace velmo::ui::webview2
