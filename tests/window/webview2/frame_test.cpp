// The main window's frame without a web view: its title, its size and least size for
// its screen's density, and the events it passes on. Needs a display (under wine:
// run_with_display.sh).

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "window/webview2/frame.hpp"
#include "window/webview2/window_geometry.hpp"

namespace velmo::ui::webview2 {
namespace {

// Each test opens a real frame whose callbacks append to a Heard, drives it through Win32 calls,
// and then compares its measured size or the recorded event order. The callbacks hold the Heard by
// reference, so it has to outlive the window: tests declare it before the frame and destroy the
// frame before returning.
struct Heard {
  std::vector<std::string> events;
  RECT last_client{};
};

// Returns as soon as this thread's queue is empty, where a GetMessageW loop would block waiting
// for more.
void run_pending_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

HWND make_frame(Heard& heard) {
  FrameEvents events;
  events.resized = [&heard](const RECT& client) {
    heard.events.push_back("resized");
    heard.last_client = client;
  };
  events.close_asked = [&heard] { heard.events.push_back("close_asked"); };
  events.destroyed = [&heard] { heard.events.push_back("destroyed"); };
  return create_frame(std::move(events));
}

PixelSize client_size(HWND frame) {
  RECT client;
  GetClientRect(frame, &client);
  return {client.right - client.left, client.bottom - client.top};
}

TEST(Frame, HasTheTitleAndThePagesSizeForItsDensity) {
  Heard heard;
  HWND frame = make_frame(heard);
  ASSERT_NE(frame, nullptr) << GetLastError();
  run_pending_messages();
  wchar_t title[64] = {};
  GetWindowTextW(frame, title, 64);
  EXPECT_EQ(std::wstring(title), kWindowTitle);
  EXPECT_TRUE(IsWindowVisible(frame));
  const unsigned dpi = GetDpiForWindow(frame);
  EXPECT_EQ(client_size(frame), scaled_for_dpi({kWidth, kHeight}, dpi));
  // A client rectangle starts at 0,0, so its right edge is the width. last_client starts zeroed,
  // so a resize that was never passed on fails here too.
  EXPECT_EQ(heard.last_client.right, client_size(frame).width);
  DestroyWindow(frame);
}

TEST(Frame, DoesNotShrinkBelowThePagesLeastSize) {
  Heard heard;
  HWND frame = make_frame(heard);
  ASSERT_NE(frame, nullptr) << GetLastError();
  // 200 by 150 is the outer size, borders included; SWP_NOMOVE makes the 0, 0 position ignored.
  SetWindowPos(frame, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  run_pending_messages();
  EXPECT_EQ(client_size(frame), scaled_for_dpi({kMinWidth, kMinHeight}, GetDpiForWindow(frame)));
  RECT outer;
  GetWindowRect(frame, &outer);
  const SIZE least = least_frame_size(frame);
  EXPECT_EQ(outer.right - outer.left, least.cx);
  EXPECT_EQ(outer.bottom - outer.top, least.cy);
  // Larger than the least size is the user's to choose.
  SetWindowPos(frame, nullptr, 0, 0, least.cx + 40, least.cy + 30, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(frame, &outer);
  EXPECT_EQ(outer.right - outer.left, least.cx + 40);
  DestroyWindow(frame);
}

TEST(Frame, AClosePassesTheRequestOnAndLeavesTheWindow) {
  Heard heard;
  HWND frame = make_frame(heard);
  ASSERT_NE(frame, nullptr) << GetLastError();
  // Drops what creation recorded, such as resizes, so the exact list comparison below covers
  // closing alone.
  heard.events.clear();
  SendMessageW(frame, WM_CLOSE, 0, 0);
  run_pending_messages();
  // Default handling of WM_CLOSE would already have destroyed the window.
  EXPECT_TRUE(IsWindow(frame));
  // WM_DESTROY is sent during this call, so "destroyed" is recorded without pumping messages
  // again.
  DestroyWindow(frame);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(heard.events, (std::vector<std::string>{"close_asked", "destroyed"}));
}

}  // namespace
}  // namespace velmo::ui::webview2
