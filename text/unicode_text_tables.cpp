#include "text/unicode_text.hpp"

#include "text/unicode_tables.hpp"

// The character properties from the tables generated from ICU.
namespace velmo::text {

bool is_space(char32_t cp) { return tables::is_space(cp); }
std::optional<int> decimal_digit_value(char32_t cp) { return tables::decimal_digit_value(cp); }
bool is_printable(char32_t cp) { return tables::is_printable(cp); }
std::string to_lower(std::string_view text) { return tables::to_lower(text); }

}  // namespace velmo::text
