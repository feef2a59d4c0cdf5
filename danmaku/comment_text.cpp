/*
 * Rebuilds a comment's text one code point at a time, dropping or replacing what may not be shown,
 * then trims and shortens it.
 */
#include "danmaku/comment_text.hpp"

#include "text/hidden_characters.hpp"
#include "text/unicode_text.hpp"

namespace velmo::danmaku {

namespace {

bool breaks_line(char32_t cp) {
  return cp == '\n' || cp == '\r' || cp == '\t' || cp == '\v' || cp == '\f' || cp == 0x85 || cp == 0x2028 ||
         cp == 0x2029;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string clean_comment_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    char32_t cp = text::next_code_point(bytes, pos);
    // A malformed byte reads as U+FFFD one byte long; a real U+FFFD takes three.
    if (cp == 0xFFFD && pos - start == 1) continue;
    // Tested before is_control, which also matches most of these and would join the words on
    // either side.
    if (breaks_line(cp)) {
      cp = ' ';
    } else if (is_control(cp) || text::is_hidden_character(cp)) {
      continue;
    }
    text::append_code_point(out, cp);
  }
  // Trimmed first so that leading space does not use up the limit, and again because the cut may
  // leave a space at the end.
  return std::string(text::trim(text::first_code_points(text::trim(out), kMaxCommentCodePoints)));
}

}  // namespace velmo::danmaku
