/*
 * Cleans the input of outer space and quotes, then tests its shape: an http(s) scheme comes first
 * and returns the text itself, an identifier is appended to the watch-page address, and anything
 * else gives nullopt.
 */
#include "engine/identifier.hpp"

#include "text/unicode_text.hpp"

namespace velmo {
namespace {

std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The end anchor also matches before one final line feed.
std::string_view without_final_line_feed(std::string_view s) {
  return !s.empty() && s.back() == '\n' ? s.substr(0, s.size() - 1) : s;
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_bv_identifier(std::string_view s) {
  s = without_final_line_feed(s);
  if (s.size() != 12 || s.substr(0, 2) != "BV") return false;
  for (char c : s.substr(2))
    if (!is_ascii_alnum(c)) return false;
  return true;
}

bool is_av_identifier(std::string_view s) {
  s = without_final_line_feed(s);
  // At least one digit must follow the prefix, and mixed case such as "Av" is refused.
  if (s.size() < 3 || (s.substr(0, 2) != "av" && s.substr(0, 2) != "AV")) return false;
  std::size_t pos = 2;
  while (pos < s.size())
    if (!text::decimal_digit_value(text::next_code_point(s, pos))) return false;
  return true;
}

bool starts_with_http_scheme(std::string_view s) {
  // Only ASCII letters lower-case to the letters of these schemes.
  std::string head = text::to_lower(text::first_code_points(s, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace

std::optional<std::string> resolve_link(std::string_view input) {
  // Double quotes go before single ones: "'x'" becomes x, but '"x"' keeps its double quotes.
  std::string_view s = strip_char(strip_char(text::trim(input), '"'), '\'');
  if (starts_with_http_scheme(s)) return std::string(s);
  if (is_bv_identifier(s) || is_av_identifier(s)) {
    std::string link = "https://";
    link += kWatchPageHost;
    link += "/video/";
    link += s;
    return link;
  }
  return std::nullopt;
}

}  // namespace velmo
