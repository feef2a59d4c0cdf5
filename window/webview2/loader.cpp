/*
 * Finds the folder of the running executable, loads the WebView2 loader from there by its full
 * path and returns the address of its factory, or null when one of these steps fails.
 */
#include "window/webview2/loader.hpp"

#include <filesystem>
#include <string>

namespace velmo::ui::webview2 {
namespace {

std::filesystem::path program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A cut-off path returns the buffer's own size, so equality means too small: 260 characters
    // are doubled to 520 and the path is asked for again.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

FARPROC environment_factory() {
  const std::filesystem::path folder = program_folder();
  if (folder.empty()) return nullptr;
  const std::wstring loader = (folder / L"WebView2Loader.dll").wstring();
  // The loader's own imports are found beside it and in the system folder.
  HMODULE module =
      LoadLibraryExW(loader.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions");
}

}  // namespace velmo::ui::webview2
