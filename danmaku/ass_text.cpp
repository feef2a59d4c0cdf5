/*
 * Replaces three ASCII characters with full-width UTF-8 forms byte by byte, which is sound because
 * no byte inside a multi-byte sequence equals them.
 */
#include "danmaku/ass_text.hpp"

namespace velmo::danmaku {

std::string ass_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '{':
        out += "\xEF\xBD\x9B";
        break;
      case '}':
        out += "\xEF\xBD\x9D";
        break;
      case '\\':
        out += "\xEF\xBC\xBC";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace velmo::danmaku
