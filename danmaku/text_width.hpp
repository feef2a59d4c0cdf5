#pragma once
// How wide a line of text is drawn, estimated with no font at hand. Pure function,
// safe on any thread.

#include <string_view>

namespace velmo::danmaku {

// An estimate meant to be no smaller than what a renderer draws: each code point from
// U+1100 on (Hangul, CJK, full-width forms, emoji, most symbols) counts one em, every
// other one 0.6 em, which is wider than the average letter of the common sans fonts.
// `text` is valid UTF-8. Rounded up to whole pixels.
int estimated_width(std::string_view text, int font_px);

}  // namespace velmo::danmaku
