#pragma once
// Characters a line of text shown to people should not carry: they show nothing, or
// change how the rest of the line shows (a U+202E prints the text after it reversed),
// or are no characters at all (ffmpeg's subtitle renderer drops an ASS event that
// holds U+FFFE). Pure functions, safe on any thread.

#include <string>
#include <string_view>

namespace velmo::text {

// Noncharacters (U+FDD0..U+FDEF and the last two code points of every plane) and the
// format characters (general category Cf, Unicode 15.1), which take in the
// bidirectional controls U+061C, U+200E, U+200F, U+202A..U+202E and U+2066..U+2069.
// Kept of those: U+200C and U+200D, which join or part letters in several scripts
// and emoji; the prepended concatenation marks (U+0600..U+0605, U+06DD, U+070F,
// U+0890, U+0891, U+08E2, U+110BD, U+110CD), which are drawn; and the tag
// characters U+E0020..U+E007F, which spell the subdivision flags among emoji.
bool is_hidden_character(char32_t cp);

// `text` (valid UTF-8) without its hidden characters.
std::string without_hidden_characters(std::string_view text);

}  // namespace velmo::text
