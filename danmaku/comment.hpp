#pragma once
// One comment of the site's danmaku, as read from its XML.

#include <cstdint>
#include <string>

namespace velmo::danmaku {

// The site's modes: 1, 2 and 3 scroll right to left, 4 is fixed at the bottom, 5 at
// the top, 6 scrolls left to right, 7 is positioned by a script of its own, 8 is code
// and 9 is the BAS language. Any other number is `unknown`.
enum class CommentKind { scroll, bottom, top, reverse, positioned, code, bas, unknown };

CommentKind comment_kind(int mode);

// The site's sizes: 25 normal, 18 small, 36 large.
inline constexpr int kNormalSize = 25;

struct Comment {
  double seconds = 0;  // from the start of the video, finite and not negative
  CommentKind kind = CommentKind::scroll;
  int size = kNormalSize;        // 1 to kMaxSize
  std::uint32_t rgb = 0xFFFFFF;  // 0xRRGGBB
  std::string text;              // one line of printable UTF-8, never empty
};

inline constexpr int kMaxSize = 200;

}  // namespace velmo::danmaku
