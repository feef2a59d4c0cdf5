/*
 * Creates the native window and turns its messages into calls on the FrameEvents that the caller
 * passed in. create_frame hands a heap copy of the events to CreateWindowExW; frame_procedure
 * stores the pointer in the window's user data at WM_NCCREATE, tell looks it up for each
 * notification, and WM_NCDESTROY frees it. Sizes run through outer_size, which scales a page size
 * for a density and adds the borders, so the first size, the corrected size and the least size
 * follow the same rule.
 */
#include "window/webview2/frame.hpp"

#include <memory>
#include <utility>

#include "window/webview2/window_geometry.hpp"

namespace velmo::ui::webview2 {
namespace {

constexpr const wchar_t* kClassName = L"VelmoMainWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExtendedStyle = 0;
// The icon that the program's resources hold (velmo.rc).
constexpr WORD kIconResource = 1;

FrameEvents* events_of(HWND frame) { return reinterpret_cast<FrameEvents*>(GetWindowLongPtrW(frame, GWLP_USERDATA)); }

unsigned dpi_of(HWND frame) { return frame != nullptr ? GetDpiForWindow(frame) : GetDpiForSystem(); }

// The outer size whose page area is `page` (device-independent pixels) at `dpi`.
SIZE outer_size(PixelSize page, unsigned dpi) {
  const PixelSize pixels = scaled_for_dpi(page, dpi);
  RECT rect{0, 0, pixels.width, pixels.height};
  AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExtendedStyle, dpi);
  // AdjustWindowRectExForDpi moves the left and top edges below zero, so the size is a difference:
  // a page 800 pixels wide with 8-pixel borders gives -8 and 808, hence 816.
  return {rect.right - rect.left, rect.bottom - rect.top};
}

template <class Event, class... Args>
void tell(HWND frame, Event FrameEvents::*event, Args&&... args) {
  FrameEvents* events = events_of(frame);
  // Messages may come before WM_NCCREATE has stored the events, and a caller may leave an event
  // unset; both are passed over.
  if (events != nullptr && events->*event) (events->*event)(std::forward<Args>(args)...);
}

LRESULT CALLBACK frame_procedure(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
      // Goes on to DefWindowProcW, whose TRUE lets the creation continue; returning 0 here would
      // cancel it.
      break;
    }
    case WM_GETMINMAXINFO: {
      // Windows sends this message before WM_NCCREATE too, so it uses nothing from the stored
      // events.
      const SIZE least = least_frame_size(frame);
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(frame, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      RECT client;
      GetClientRect(frame, &client);
      tell(frame, &FrameEvents::resized, client);
      return 0;
    }
    case WM_SETFOCUS:
      tell(frame, &FrameEvents::focused);
      return 0;
    case WM_CLOSE:
      tell(frame, &FrameEvents::close_asked);
      // Answering without DefWindowProcW keeps the window open, since the default would destroy
      // it; the close_asked callback decides.
      return 0;
    case WM_DESTROY:
      tell(frame, &FrameEvents::destroyed);
      return 0;
    case WM_NCDESTROY:
      delete events_of(frame);
      SetWindowLongPtrW(frame, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(frame, message, wparam, lparam);
}

}  // namespace

SIZE least_frame_size(HWND frame) { return outer_size({kMinWidth, kMinHeight}, dpi_of(frame)); }

HWND create_frame(FrameEvents events) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW frame_class{};
  frame_class.cbSize = sizeof(frame_class);
  frame_class.lpfnWndProc = frame_procedure;
  frame_class.hInstance = instance;
  frame_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  frame_class.hbrBackground = CreateSolidBrush(RGB(kBackgroundRed, kBackgroundGreen, kBackgroundBlue));
  frame_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
  frame_class.lpszClassName = kClassName;
  RegisterClassExW(&frame_class);

  // The window owns its events from WM_NCCREATE on and deletes them at WM_NCDESTROY.
  auto* owned = new FrameEvents(std::move(events));
  const SIZE size = outer_size({kWidth, kHeight}, dpi_of(nullptr));
  HWND frame = CreateWindowExW(kExtendedStyle, kClassName, kWindowTitle, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, size.cx,
                               size.cy, nullptr, nullptr, instance, owned);
  if (frame == nullptr) return nullptr;
  // The screen it landed on may be denser than the primary one.
  const SIZE fitted = outer_size({kWidth, kHeight}, dpi_of(frame));
  SetWindowPos(frame, nullptr, 0, 0, fitted.cx, fitted.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(frame, SW_SHOWDEFAULT);
  UpdateWindow(frame);
  return frame;
}

}  // namespace velmo::ui::webview2
