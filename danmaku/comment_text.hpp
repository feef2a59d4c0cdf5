#pragma once
// What a comment's text may hold once read: one line of printable, valid UTF-8 of a
// bounded length. Pure functions, safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo::danmaku {

// The site itself takes at most 100 characters for an ordinary comment; longer texts
// come from other tools or are hostile, and would cross the screen too fast to read.
inline constexpr std::size_t kMaxCommentCodePoints = 100;

// Drops malformed UTF-8, control characters and hidden ones (text/hidden_characters.hpp:
// a U+202E would show the comment reversed, a noncharacter makes ffmpeg drop the
// event), turns line breaks and tabs into
// spaces, trims white space at both ends and keeps the first kMaxCommentCodePoints
// code points. The answer may be empty.
std::string clean_comment_text(std::string_view bytes);

}  // namespace velmo::danmaku
