// Locations on Windows: known folders, the environment, and the path rules.

#include "platform/locations.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/windows/wide_text.hpp"
#include "windows_test_support.hpp"

namespace velmo::platform {
namespace {

using windows::to_utf8;
using windows::to_wide;

// Relative to HKEY_CURRENT_USER, so a test changes only the current user's folders.
constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Points one of the user's shell folders elsewhere for the length of a test, as a user
// who moved the folder would have, and puts the old value back afterwards.
class MovedShellFolder {
 public:
  // Saves the old type and text before writing the target. Only the pointer to the value name is
  // kept, so the name must outlive the object, as the string literals passed here do.
  MovedShellFolder(const wchar_t* value_name, const std::wstring& target) : value_name_(value_name) {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
    // With no buffer the first query only reports the type and the size, which is in bytes, not
    // characters.
    DWORD size = 0;
    if (::RegQueryValueExW(key_, value_name_, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      // One more character than the stored size, as a registry string need not end with a null: 20
      // bytes give 10 characters and room for one null.
      old_.resize(size / sizeof(wchar_t) + 1);
      // Set only once the text itself has been read; the destructor decides by it whether to write
      // the old value back or delete the value.
      had_value_ = ::RegQueryValueExW(key_, value_name_, nullptr, &type_, reinterpret_cast<BYTE*>(old_.data()),
                                      &size) == ERROR_SUCCESS;
    }
    set(REG_EXPAND_SZ, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  }
  // A copy would restore the value and close the key a second time.
  MovedShellFolder(const MovedShellFolder&) = delete;
  MovedShellFolder& operator=(const MovedShellFolder&) = delete;
  // A value that was not there before is deleted rather than emptied, so the user is left without
  // an override, as before the test.
  ~MovedShellFolder() {
    if (had_value_) {
      set(type_, old_.c_str(), (old_.size() + 1) * sizeof(wchar_t));
    } else {
      ::RegDeleteValueW(key_, value_name_);
    }
    ::RegCloseKey(key_);
  }

 private:
  // Returns void because ASSERT_EQ leaves with a return statement, which neither a constructor nor
  // a destructor can hold. The byte count includes the terminating null.
  void set(DWORD type, const wchar_t* text, std::size_t bytes) {
    ASSERT_EQ(
        ::RegSetValueExW(key_, value_name_, 0, type, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(bytes)),
        ERROR_SUCCESS);
  }

  const wchar_t* value_name_;
  HKEY key_ = nullptr;
  DWORD type_ = REG_EXPAND_SZ;
  std::wstring old_;
  bool had_value_ = false;
};

TEST(KnownFolders, AreAbsoluteFoldersOfTheUser) {
  for (const auto& folder : {desktop_folder(), downloads_folder()}) {
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(std::filesystem::path(to_wide(*folder)).is_absolute()) << *folder;
  }
  EXPECT_TRUE(std::filesystem::path(to_wide(home_folder())).is_absolute()) << home_folder();
}

TEST(KnownFolders, FollowADesktopMovedAwayFromTheHomeFolder) {
  testing::WindowsTempFolder moved;
  const auto desktop = moved.path() / L"我的桌面";
  std::filesystem::create_directory(desktop);
  // Declared after the temporary folder and so destroyed first: the registry stops pointing at the
  // folder before the folder object goes.
  MovedShellFolder redirect(L"Desktop", desktop.wstring());
  EXPECT_EQ(desktop_folder(), to_utf8(desktop.wstring()));
}

TEST(KnownFolders, FollowDownloadsMovedAwayFromTheHomeFolder) {
  testing::WindowsTempFolder moved;
  const auto downloads = moved.path() / L"下载 文件";
  std::filesystem::create_directory(downloads);
  // The Downloads folder is stored under this identifier, not under a plain name as Desktop is.
  MovedShellFolder redirect(L"{374DE290-123F-4565-9164-39C4925E467B}", downloads.wstring());
  EXPECT_EQ(downloads_folder(), to_utf8(downloads.wstring()));
}

TEST(Environment, ReadsUnicodeValuesAndTellsEmptyFromUnset) {
  ::SetEnvironmentVariableW(L"VELMO_TEST_VALUE", L"C:\\视频\\yt-dlp.exe");
  EXPECT_EQ(environment_variable("VELMO_TEST_VALUE"), "C:\\视频\\yt-dlp.exe");
  ::SetEnvironmentVariableW(L"VELMO_TEST_VALUE", std::wstring(1000, L'路').c_str());
  // 1000 characters exceed a MAX_PATH buffer of 260, and each takes three bytes in UTF-8, so the
  // result is 3000 bytes long.
  EXPECT_EQ(environment_variable("VELMO_TEST_VALUE"), to_utf8(std::wstring(1000, L'路')));
  ::SetEnvironmentVariableW(L"VELMO_TEST_VALUE", L"");
  EXPECT_EQ(environment_variable("VELMO_TEST_VALUE"), "");
  ::SetEnvironmentVariableW(L"VELMO_TEST_VALUE", nullptr);
  // Setting a null value removes the variable, which must read as nullopt and not as the empty
  // string above.
  EXPECT_EQ(environment_variable("VELMO_TEST_VALUE"), std::nullopt);
}

TEST(Executable, IsThisTestProgram) {
  EXPECT_EQ(executable_path(), to_utf8(testing::beside_this_test(L"velmo_windows_platform_tests.exe").wstring()));
}

TEST(PathRules, UseBackslashesAndSemicolons) {
  EXPECT_EQ(path_list_separator(), ';');
  EXPECT_EQ(no_window_flag(), static_cast<unsigned>(CREATE_NO_WINDOW));
  struct Case {
    std::string folder, name, joined;
  };
  // A separator is added only where the folder does not end with one already, and a forward slash
  // counts too: "D:/media/" and "a.mp4" give "D:/media/a.mp4". An empty folder leaves the name
  // alone.
  for (const auto& c : {Case{"C:\\Users\\李", "Desktop", "C:\\Users\\李\\Desktop"}, Case{"C:\\", "x", "C:\\x"},
                        Case{"D:/media/", "a.mp4", "D:/media/a.mp4"}, Case{"", "yt-dlp.exe", "yt-dlp.exe"}}) {
    EXPECT_EQ(join_path(c.folder, c.name), c.joined);
  }
  struct Split {
    std::string path, parent, last;
  };
  // The parent of a file in a drive's root keeps its backslash, since "C:" alone means the current
  // folder on that drive. A path that ends with a separator has an empty last component.
  for (const auto& c :
       {Split{"C:\\Users\\李\\velmo.exe", "C:\\Users\\李", "velmo.exe"}, Split{"C:\\velmo.exe", "C:\\", "velmo.exe"},
        Split{"D:/a/b.mp4", "D:/a", "b.mp4"}, Split{"\\\\server\\share\\v.mkv", "\\\\server\\share", "v.mkv"},
        Split{"velmo.exe", "", "velmo.exe"}, Split{"C:\\dir\\", "C:\\dir", ""}}) {
    EXPECT_EQ(parent_path(c.path), c.parent) << c.path;
    EXPECT_EQ(last_path_component(c.path), c.last) << c.path;
  }
}

}  // namespace
}  // namespace velmo::platform
