#include "danmaku/xml_text.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

#include "text/unicode_text.hpp"

namespace velmo::danmaku {

namespace {

constexpr std::string_view kCdataStart = "<![CDATA[";
constexpr std::string_view kCdataEnd = "]]>";
// &#x10FFFF; takes 10 bytes; a few leading zeros still fit.
constexpr std::size_t kLongestReference = 16;

std::optional<char> predefined_entity(std::string_view name) {
  if (name == "amp") return '&';
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return std::nullopt;
}

// Nothing when `digits` is not a whole number in the base; the value otherwise,
// which the caller still checks for being a scalar value.
std::optional<std::uint32_t> reference_value(std::string_view digits, int base) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool is_scalar_value(std::uint32_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

// Decodes the reference at content[0] == '&' into `out`; answers how many bytes it took,
// 0 when it is no reference.
std::size_t decode_reference(std::string_view content, std::string& out) {
  const std::size_t semicolon = content.substr(0, kLongestReference).find(';');
  if (semicolon == std::string_view::npos) return 0;
  const std::string_view name = content.substr(1, semicolon - 1);
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const auto value = reference_value(name.substr(hex ? 2 : 1), hex ? 16 : 10);
    if (!value) return 0;
    if (is_scalar_value(*value)) text::append_code_point(out, *value);
    return semicolon + 1;
  }
  const auto character = predefined_entity(name);
  if (!character) return 0;
  out += *character;
  return semicolon + 1;
}

}  // namespace

std::string decode_xml_text(std::string_view content) {
  std::string out;
  out.reserve(content.size());
  std::size_t pos = 0;
  while (pos < content.size()) {
    const std::size_t special = content.find_first_of("&<", pos);
    out.append(content.substr(pos, special - pos));
    if (special == std::string_view::npos) break;
    pos = special;
    if (content[pos] == '<' && content.substr(pos).starts_with(kCdataStart)) {
      const std::size_t data = pos + kCdataStart.size();
      const std::size_t end = content.find(kCdataEnd, data);
      out.append(content.substr(data, end - data));
      if (end == std::string_view::npos) break;
      pos = end + kCdataEnd.size();
      continue;
    }
    const std::size_t taken = content[pos] == '&' ? decode_reference(content.substr(pos), out) : 0;
    if (taken == 0) {
      out += content[pos];
      ++pos;
    } else {
      pos += taken;
    }
  }
  return out;
}

}  // namespace velmo::danmaku
