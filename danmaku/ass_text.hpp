#pragma once
// A comment's text as the text field of an ASS Dialogue line that every renderer
// shows literally. Pure function, safe on any thread.

#include <string>
#include <string_view>

namespace velmo::danmaku {

// `text` is one line (no line breaks, as clean_comment_text leaves it). '{', '}' and
// '\' become their full-width forms U+FF5B, U+FF5D and U+FF3C: no override block can
// open and no \N, \n or \h escape is left, in libass and in VSFilter alike (libass's
// own "\{" escape is unknown to VSFilter, and "\\" shows two backslashes in libass).
std::string ass_literal(std::string_view text);

}  // namespace velmo::danmaku
