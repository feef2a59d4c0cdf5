#pragma once
// What keeps the window from showing the page, told to the user in a native message
// box (the page cannot tell it), after which the program ends with
// kStartupFailureStatus.
//
// With the environment variable VELMO_TEST_DIALOGS_TO_STDERR=1 the message is one line
// on stderr instead of a box, so that a test without a desktop can read it.

#include <string>

namespace velmo::ui::webview2 {

enum class StartupFailure {
  loader_missing,      // WebView2Loader.dll is not beside the program, or is not one
  environment_failed,  // the loader could not start a WebView2 environment
  view_failed,         // the environment could not make the view for the window
  window_failed,       // the system refused the native window
};

inline constexpr int kStartupFailureStatus = 3;

// Where the WebView2 Runtime comes from.
inline constexpr const wchar_t* kRuntimeDownload = L"https://go.microsoft.com/fwlink/p/?LinkId=2124703";

// Pure. The message for `failure` with the system's result code (0 when there is none).
std::wstring startup_failure_text(StartupFailure failure, long result);

// UI thread. Tells the user and ends the program.
[[noreturn]] void end_with_startup_failure(StartupFailure failure, long result);

}  // namespace velmo::ui::webview2
