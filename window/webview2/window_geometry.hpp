#pragma once
// The main window's title and sizes, as the GTK window has them, and their size in
// pixels on a screen of a given density. Pure; any thread.

namespace velmo::ui::webview2 {

inline constexpr const wchar_t* kWindowTitle = L"Velmo视频下载器";
// Sizes of the page's area, in device-independent pixels (96 per inch).
inline constexpr int kWidth = 820;
inline constexpr int kHeight = 680;
inline constexpr int kMinWidth = 700;
inline constexpr int kMinHeight = 560;
// The page's background (#F0F2F8), shown before the page has painted.
inline constexpr unsigned char kBackgroundRed = 0xF0, kBackgroundGreen = 0xF2, kBackgroundBlue = 0xF8;

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// `size` in device-independent pixels, in pixels at `dpi` dots per inch (rounded to
// the nearest); a dpi of 0 counts as 96.
PixelSize scaled_for_dpi(PixelSize size, unsigned dpi);

}  // namespace velmo::ui::webview2
