#pragma once
// WebView2Loader.dll, loaded from the program's own folder only (never from the
// search path), so that a missing loader is the program's own message and not the
// system's refusal to start it.

#include <windows.h>

namespace velmo::ui::webview2 {

// UI thread. The loader's CreateCoreWebView2EnvironmentWithOptions, or null when the
// loader is missing or lacks it.
FARPROC environment_factory();

}  // namespace velmo::ui::webview2
