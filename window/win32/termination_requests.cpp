#include "window/termination_requests.hpp"

#include <windows.h>

#include <utility>

#include "window/dispatch.hpp"

namespace velmo::ui {
namespace {

// The class of the hidden top-level window that hears the session's end (a
// message-only window is not told).
constexpr const wchar_t* kClassName = L"VelmoSessionEnd";
// How long the session's end waits for the program's own way out; Windows ends a
// program that keeps it waiting much longer.
constexpr DWORD kSessionEndWaitMs = 4000;

// UI thread only: set before the loop runs, called by the loop.
std::function<void()>& termination_handler() {
  static std::function<void()> handler;
  return handler;
}

void call_handler_later() {
  dispatch([] { termination_handler()(); });
}

// The program is being ended with the session: the loop runs here until the way out
// has ended the process or the time is over.
void wait_for_way_out() {
  const ULONGLONG deadline = GetTickCount64() + kSessionEndWaitMs;
  MSG message;
  while (GetTickCount64() < deadline) {
    const auto left = static_cast<DWORD>(deadline - GetTickCount64());
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_ALLINPUT) != WAIT_OBJECT_0) break;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

LRESULT CALLBACK session_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      call_handler_later();
      return TRUE;
    case WM_ENDSESSION:
      if (wparam != FALSE) wait_for_way_out();
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Another thread of the process, made by the system. Ctrl+C and Ctrl+Break leave the
// process alone once answered; the console's close, log-off and shut-down end it when
// this returns, so the way out gets its time here.
BOOL WINAPI on_console_event(DWORD event) {
  call_handler_later();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(kSessionEndWaitMs);
  }
  return TRUE;
}

}  // namespace

void on_termination_request(std::function<void()> handler) {
  termination_handler() = std::move(handler);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = session_window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, window_class.hInstance, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace velmo::ui
