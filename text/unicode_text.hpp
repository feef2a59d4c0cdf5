#pragma once
// Unicode text helpers shared by the engine and the shell. Text is UTF-8 in
// std::string; functions that take text expect valid UTF-8 unless they say otherwise.
// All functions are pure and safe on any thread. The character properties come from
// ICU (unicode_text_icu.cpp) or, where there is no ICU, from tables generated from it
// (unicode_text_tables.cpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::text {

// Decodes bytes as UTF-8, dropping every byte that is not part of a well-formed
// sequence (the maximal ill-formed subpart at a time). The result is valid UTF-8.
std::string decode_utf8_lossy(std::string_view bytes);

// CRLF and lone CR become LF.
std::string normalize_line_breaks(std::string_view text);

// Reads the code point that starts at `pos` and moves `pos` past it.
// On a malformed byte it returns U+FFFD and moves one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_code_point(std::string& out, char32_t cp);

// Unicode White_Space plus the information separators U+001C..U+001F.
bool is_space(char32_t cp);
// The value of a Unicode decimal digit (general category Nd), else nothing.
std::optional<int> decimal_digit_value(char32_t cp);
// Printable as a text shows it: not a control, format, surrogate, private-use,
// unassigned, line or paragraph separator, nor a space separator other than " ".
bool is_printable(char32_t cp);

// Removes leading and trailing white space (is_space).
std::string_view trim(std::string_view text);
// Full Unicode lower-casing (root locale, so final sigma is the only context rule).
std::string to_lower(std::string_view text);

std::size_t code_point_count(std::string_view text);
// The first or last `count` code points.
std::string_view first_code_points(std::string_view text, std::size_t count);
std::string_view last_code_points(std::string_view text, std::size_t count);

}  // namespace velmo::text
