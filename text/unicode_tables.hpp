#pragma once
// The character properties of the text helpers (text/unicode_text.hpp) answered from
// range tables generated from ICU (text/unicode_tables_data.inc), for builds without
// ICU. Each function gives what its namesake in velmo::text gives with ICU.
// All functions are pure and safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmo::text::tables {

bool is_space(char32_t cp);
std::optional<int> decimal_digit_value(char32_t cp);
bool is_printable(char32_t cp);
// Full lower-casing with the root locale's context rule (final sigma). Ill-formed
// bytes are copied unchanged.
std::string to_lower(std::string_view text);

}  // namespace velmo::text::tables
