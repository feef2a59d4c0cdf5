/*
 * Maps a mode number to its CommentKind without ever failing: zero, negative and other unlisted
 * numbers give `unknown`, which the ASS writer counts as unsupported.
 */
#include "danmaku/comment.hpp"

namespace velmo::danmaku {

CommentKind comment_kind(int mode) {
  switch (mode) {
    case 1:
    case 2:
    case 3:
      return CommentKind::scroll;
    case 4:
      return CommentKind::bottom;
    case 5:
      return CommentKind::top;
    case 6:
      return CommentKind::reverse;
    case 7:
      return CommentKind::positioned;
    case 8:
      return CommentKind::code;
    case 9:
      return CommentKind::bas;
    default:
      return CommentKind::unknown;
  }
}

}  // namespace velmo::danmaku
