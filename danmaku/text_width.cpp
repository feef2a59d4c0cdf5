#include "danmaku/text_width.hpp"

#include <cstddef>

#include "text/unicode_text.hpp"

namespace velmo::danmaku {

int estimated_width(std::string_view text, int font_px) {
  // In tenths of an em, so the sum stays whole.
  long long tenths = 0;
  std::size_t pos = 0;
  while (pos < text.size()) tenths += text::next_code_point(text, pos) >= 0x1100 ? 10 : 6;
  return static_cast<int>((tenths * font_px + 9) / 10);
}

}  // namespace velmo::danmaku
