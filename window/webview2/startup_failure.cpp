/*
 * Turns a startup failure and its result code into a message, shows that in a message box or as a
 * line on stderr, and ends the process with a fixed status.
 */
#include "window/webview2/startup_failure.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/windows/wide_text.hpp"
#include "window/webview2/window_geometry.hpp"

namespace velmo::ui::webview2 {
namespace {

constexpr const char* kTestSwitch = "VELMO_TEST_DIALOGS_TO_STDERR";

std::wstring hex_code(long result) {
  wchar_t text[16];
  // A failed HRESULT is negative as a long; printed as unsigned with eight digits it has its usual
  // form, E_ACCESSDENIED being 0x80070005.
  std::swprintf(text, std::size(text), L"0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::wstring install_runtime_hint() {
  return std::wstring(
             L"需要 Microsoft Edge WebView2 运行时才能显示 Velmo 的窗口。请从这里下载并安装它，然后重新启动 "
             L"Velmo：\n") +
         kRuntimeDownload;
}

bool dialogs_to_stderr() {
  const char* value = std::getenv(kTestSwitch);
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

std::wstring startup_failure_text(StartupFailure failure, long result) {
  switch (failure) {
    case StartupFailure::loader_missing:
      return L"WebView2Loader.dll 不在程序文件夹中（或无法加载）。请重新解压完整的 Velmo 压缩包，让 "
             L"WebView2Loader.dll 与 velmo.exe 放在同一个文件夹里。";
    case StartupFailure::environment_failed:
      // WebView2 reports this code when it finds no runtime, so the install hint stands alone;
      // other codes are shown with their number.
      if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return install_runtime_hint();
      if (result == E_ACCESSDENIED) {
        return L"WebView2 无法使用它的数据文件夹（拒绝访问，" + hex_code(result) +
               L"）。请检查 %LOCALAPPDATA%\\Velmo\\WebView2 的权限。";
      }
      return L"无法启动 WebView2（错误 " + hex_code(result) + L"）。\n" + install_runtime_hint();
    case StartupFailure::view_failed:
      return L"无法创建显示页面的 WebView2 视图（错误 " + hex_code(result) + L"）。\n" + install_runtime_hint();
    case StartupFailure::window_failed:
      return L"系统拒绝创建 Velmo 的窗口（错误 " + hex_code(result) + L"）。";
  }
  return {};
}

void end_with_startup_failure(StartupFailure failure, long result) {
  const std::wstring text = startup_failure_text(failure, result);
  if (dialogs_to_stderr()) {
    std::string line = platform::windows::to_utf8(text);
    // Line breaks in the text would split the message, which has to stay one line on stderr.
    for (char& c : line) {
      if (c == '\n') c = ' ';
    }
    std::fprintf(stderr, "velmo: %s\n", line.c_str());
  } else {
    MessageBoxW(nullptr, text.c_str(), kWindowTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }
  // std::_Exit runs no destructors or exit handlers and may leave stdio buffers unwritten, so both
  // streams are flushed by hand first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(kStartupFailureStatus);
}

}  // namespace velmo::ui::webview2
