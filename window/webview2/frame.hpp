#pragma once
// The native top-level window that holds the web view: its title, its size and least
// size scaled for the screen it is on, the page's background until the page paints,
// and the events the web view side needs. UI thread only.

#include <windows.h>

#include <functional>

namespace velmo::ui::webview2 {

struct FrameEvents {
  std::function<void(const RECT& client)> resized;  // the area the view fills
  std::function<void()> close_asked;                // the close button, Alt+F4
  std::function<void()> focused;                    // the window took the keyboard focus
  std::function<void()> destroyed;                  // the window is gone
};

// Creates and shows the frame; null when the system refuses it.
HWND create_frame(FrameEvents events);

// The least outer size of `frame` for its screen's density: the page's least size
// (window_geometry.hpp) plus the frame's borders and title bar.
SIZE least_frame_size(HWND frame);

}  // namespace velmo::ui::webview2
