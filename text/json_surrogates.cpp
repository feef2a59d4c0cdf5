/*
 * Walks the JSON from backslash to backslash, copying what lies between, and rewrites only
 * surrogate escapes without a partner.
 */
#include "text/json_surrogates.hpp"

#include <charconv>
#include <optional>

namespace velmo::text {
namespace {

constexpr std::size_t kEscapeSize = 6;  // \uXXXX

// The code unit of the "\uXXXX" escape at `at`, or nothing.
std::optional<unsigned> escaped_unit(std::string_view json, std::size_t at) {
  // `at` must not exceed the size, or the unsigned subtraction wraps.
  if (json.size() - at < kEscapeSize || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  const char* digits = json.data() + at + 2;
  const auto read = std::from_chars(digits, digits + 4, unit, 16);
  if (read.ec != std::errc() || read.ptr != digits + 4) return std::nullopt;
  return unit;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string with_lone_surrogates_replaced(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  std::size_t at = 0;
  while (at < json.size()) {
    const std::size_t backslash = json.find('\\', at);
    if (backslash == std::string_view::npos || backslash + 1 >= json.size()) break;
    out.append(json.substr(at, backslash - at));
    at = backslash;
    const auto unit = escaped_unit(json, at);
    if (!unit || !(is_high(*unit) || is_low(*unit))) {
      out.append(json.substr(at, 2));  // any other escape, "\\" included, is one pair of bytes
      at += 2;
      continue;
    }
    // After a high surrogate followed by another high one, only the first is replaced; the second
    // is then tried with what follows it.
    const auto next = is_high(*unit) ? escaped_unit(json, at + kEscapeSize) : std::nullopt;
    if (next && is_low(*next)) {
      out.append(json.substr(at, 2 * kEscapeSize));
      at += 2 * kEscapeSize;
    } else {
      out.append("\\ufffd");
      at += kEscapeSize;
    }
  }
  // Also copies a lone backslash at the very end.
  out.append(json.substr(at));
  return out;
}

}  // namespace velmo::text
