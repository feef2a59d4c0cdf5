/*
 * Scales width and height independently from 96-dpi units to screen pixels.
 */
#include "window/webview2/window_geometry.hpp"

#include <cstdint>

namespace velmo::ui::webview2 {
namespace {

constexpr std::int64_t kBaseDpi = 96;

int scaled(int length, std::int64_t dpi) {
  // Division truncates, so half the divisor goes in first: 3 at 120 dpi gives (360 + 48) / 96 = 4,
  // not 3.
  return static_cast<int>((static_cast<std::int64_t>(length) * dpi + kBaseDpi / 2) / kBaseDpi);
}

}  // namespace

PixelSize scaled_for_dpi(PixelSize size, unsigned dpi) {
  const std::int64_t used = dpi == 0 ? kBaseDpi : dpi;
  return {scaled(size.width, used), scaled(size.height, used)};
}

}  // namespace velmo::ui::webview2
