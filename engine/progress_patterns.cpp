#include "engine/progress_patterns.hpp"

#include <charconv>
#include <limits>
#include <string>

#include "text/unicode_text.hpp"

namespace velmo {
namespace {

// Every pattern here is deterministic once its literal prefix is found: each
// repeated class is followed by something the class cannot match, so greedy
// matching without backtracking finds exactly what a backtracking engine finds.

// The end of the run of code points from pos that `accepts` takes.
template <class Accepts>
std::size_t skip_while(std::string_view s, std::size_t pos, Accepts accepts) {
  while (pos < s.size()) {
    std::size_t next = pos;
    if (!accepts(text::next_code_point(s, next))) break;
    pos = next;
  }
  return pos;
}

std::size_t skip_spaces(std::string_view s, std::size_t pos) { return skip_while(s, pos, text::is_space); }

// Appends the ASCII digits of a run of Unicode digits starting at pos; returns the end.
std::size_t read_digits(std::string_view s, std::size_t pos, std::string& ascii) {
  while (pos < s.size()) {
    std::size_t next = pos;
    auto value = text::decimal_digit_value(text::next_code_point(s, next));
    if (!value) break;
    ascii += static_cast<char>('0' + *value);
    pos = next;
  }
  return pos;
}

double parse_decimal(const std::string& ascii) {
  double value = 0;
  auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Too many digits for a double: what a float conversion gives, infinity or zero.
    bool any_nonzero_integer_digit = false;
    for (char c : ascii) {
      if (c == '.') break;
      any_nonzero_integer_digit = any_nonzero_integer_digit || c != '0';
    }
    return any_nonzero_integer_digit ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

std::optional<double> percentage_at(std::string_view s, std::size_t pos) {
  std::size_t after_spaces = skip_spaces(s, pos);
  if (after_spaces == pos) return std::nullopt;
  std::string ascii;
  std::size_t end = read_digits(s, after_spaces, ascii);
  if (ascii.empty()) return std::nullopt;
  if (end < s.size() && s[end] == '.') {
    std::string fraction = ".";
    std::size_t fraction_end = read_digits(s, end + 1, fraction);
    if (fraction.size() > 1) {
      // With a fraction the "%" must follow it; the shorter match then fails too,
      // because the integer part would be followed by ".".
      if (fraction_end < s.size() && s[fraction_end] == '%') return parse_decimal(ascii + fraction);
      return std::nullopt;
    }
  }
  if (end < s.size() && s[end] == '%') return parse_decimal(ascii);
  return std::nullopt;
}

bool is_digit_or_dot(char32_t cp) { return cp == '.' || text::decimal_digit_value(cp).has_value(); }

std::string_view speed_at(std::string_view s, std::size_t pos) {
  std::size_t start = skip_spaces(s, pos);
  if (start == pos) return {};
  std::size_t end = skip_while(s, start, is_digit_or_dot);
  if (end == start) return {};
  end = skip_spaces(s, end);
  if (end < s.size() && (s[end] == 'K' || s[end] == 'M') && s.substr(end + 1).starts_with("iB/s")) {
    return s.substr(start, end + 5 - start);
  }
  return {};
}

std::string_view eta_at(std::string_view s, std::size_t pos) {
  std::size_t start = skip_spaces(s, pos);
  if (start == pos) return {};
  std::size_t end = skip_while(s, start, [](char32_t cp) { return cp == ':' || text::decimal_digit_value(cp); });
  return s.substr(start, end - start);
}

}  // namespace

std::optional<double> find_download_percentage(std::string_view line) {
  constexpr std::string_view marker = "[download]";
  for (auto at = line.find(marker); at != std::string_view::npos; at = line.find(marker, at + 1)) {
    if (auto pct = percentage_at(line, at + marker.size())) return pct;
  }
  return std::nullopt;
}

std::string_view find_speed(std::string_view line) {
  for (auto at = line.find("at"); at != std::string_view::npos; at = line.find("at", at + 1)) {
    auto speed = speed_at(line, at + 2);
    if (!speed.empty()) return speed;
  }
  return {};
}

std::string_view find_eta(std::string_view line) {
  for (auto at = line.find("ETA"); at != std::string_view::npos; at = line.find("ETA", at + 1)) {
    auto eta = eta_at(line, at + 3);
    if (!eta.empty()) return eta;
  }
  return {};
}

}  // namespace velmo
