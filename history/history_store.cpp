/*
 * Turns JSON values into the text of the stored files and back. Writing recurses between
 * append_value and append_container into one string, which is then handed over to replace the
 * file; a value that cannot be written gives no text, and the old file stays. Reading takes the
 * whole file, checks its encoding and nesting, and only then builds the value. Failures come back
 * as an empty result or false, so callers need no exception handling for a bad file.
 */
#include "history/history_store.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/durable_file.hpp"

namespace velmo::history {
namespace {

// Shared by the writer and NestingCheck, so that what is written can be read back: 512 nested
// containers pass both, 513 neither. It also bounds the recursion of append_value.
constexpr std::size_t kMaxDepth = 512;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Refuses stray continuation bytes, sequences cut short, surrogates, values above 0x10FFFF and
// overlong forms. `smallest` catches the last kind: C0 AF decodes to 0x2F, which is below the 0x80
// that a two-byte form must reach.
bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07;
      smallest = 0x10000;
    } else {
      return false;
    }
    // Must come before the loop, which reads length - 1 bytes beyond the lead.
    if (text.size() - pos < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[pos + i]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < smallest || code_point > 0x10FFFF || surrogate) return false;
    pos += length;
  }
  return true;
}

// The check runs before the first append, so a refused text leaves `out` untouched. Characters
// beyond ASCII are copied as they are, not escaped.
bool append_string(std::string& out, std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Where char is signed, the bytes of a multi-byte character are negative; without the cast
        // they would pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[7];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return true;
}

// Python's repr of a float: the shortest digits that read back to the same double,
// positional for magnitudes from 1e-4 up to (not including) 1e16, with ".0" when
// there is no fraction, otherwise d.ddde+XX with at least two exponent digits.
void append_double(std::string& out, double value) {
  // JSON has no way to write infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  // The text is d.ddde+XX, or de+XX when there is one digit, and then e is 1 and there is no
  // fraction to add. 12.5 arrives as 1.25e+01 and gives the digits 125, exponent 1 and point 2.
  const std::size_t e = scientific.find('e');
  std::string digits(1, scientific.front());
  if (e > 1) digits += scientific.substr(2, e - 2);
  const bool negative_exponent = scientific[e + 1] == '-';
  int magnitude = 0;
  // Starts behind the sign because from_chars does not accept a plus.
  std::from_chars(scientific.data() + e + 2, scientific.data() + scientific.size(), magnitude);
  const int exponent = negative_exponent ? -magnitude : magnitude;

  // The value is 0.<digits> times ten to the power `point`.
  const int point = exponent + 1;
  const int digit_count = static_cast<int>(digits.size());
  // 0.0001 has point -3 and stays positional, 0.00001 has -4 and becomes 1e-05; at the other end
  // 1e15 has 16 and stays, 1e16 has 17 and becomes 1e+16.
  if (point <= -4 || point > 16) {
    out += digits.front();
    if (digit_count > 1) out.append(".").append(digits, 1);
    char tail[8];
    std::snprintf(tail, sizeof tail, "e%c%02d", negative_exponent ? '-' : '+', magnitude);
    out += tail;
  } else if (point <= 0) {
    // 0.05 has the digit 5 and point -1, so one zero goes between "0." and the digit.
    out.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else if (point >= digit_count) {
    // 1500 has the digits 15 and point 4, so two zeros and ".0" follow. The ".0" makes it read
    // back as a float rather than an integer.
    out.append(digits).append(static_cast<std::size_t>(point - digit_count), '0').append(".0");
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point)).append(".").append(digits, static_cast<std::size_t>(point));
  }
}

// `depth` is the number of containers around `value`.
bool append_value(std::string& out, const Json& value, std::size_t depth);

// On false, `out` is left with a half-written container, so the caller has to drop the whole text,
// as format_history does.
bool append_container(std::string& out, const Json& container, std::size_t depth) {
  const bool is_object = container.is_object();
  const char open = is_object ? '{' : '[';
  const char close = is_object ? '}' : ']';
  if (depth + 1 > kMaxDepth) return false;
  out += open;
  // An empty container stays on one line, as "[]" or "{}".
  if (container.empty()) {
    out += close;
    return true;
  }
  bool first = true;
  for (auto member = container.begin(); member != container.end(); ++member) {
    out += first ? "\n" : ",\n";
    first = false;
    out.append(depth + 1, ' ');
    // Only objects have keys; asking an array's iterator for one throws.
    if (is_object) {
      if (!append_string(out, member.key())) return false;
      out += ": ";
    }
    if (!append_value(out, member.value(), depth + 1)) return false;
  }
  out += '\n';
  out.append(depth, ' ');
  out += close;
  return true;
}

bool append_value(std::string& out, const Json& value, std::size_t depth) {
  using Type = Json::value_t;
  switch (value.type()) {
    case Type::object:
    case Type::array:
      return append_container(out, value, depth);
    case Type::string:
      return append_string(out, value.get_ref<const Json::string_t&>());
    case Type::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return true;
    // Kept apart from the signed case so that numbers above the signed 64-bit maximum keep their
    // value.
    case Type::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return true;
    case Type::number_float:
      append_double(out, value.get<double>());
      return true;
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      return true;
    case Type::null:
      out += "null";
      return true;
    // Neither has a form in JSON text, so the whole value is refused.
    case Type::binary:
    case Type::discarded:
      return false;
  }
  return false;
}

// Follows the parse only to count open containers, so that a hostile file is
// refused before any deep value is built. Any syntax error also stops it.
class NestingCheck final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  // False at the 513th open container stops the parser at that point.
  bool start_object(std::size_t) override { return ++depth_ <= kMaxDepth; }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return ++depth_ <= kMaxDepth; }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  std::size_t depth_ = 0;
};

// The whole file, or nothing when it is missing or a read fails part way.
std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char chunk[1 << 16];
  do {
    in.read(chunk, sizeof chunk);
    // The last read usually comes up short and sets the fail flag, yet its bytes count; gcount
    // says how many there are.
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  } while (in);
  // Reaching the end also ends the loop, so only the bad flag tells a read error from a complete
  // file.
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

// An empty string means failure: no JSON value has an empty text, which is why write_stored_json
// can test for it.
std::string format_history(const Json& value) {
  std::string out;
  if (!append_value(out, value, 0)) return {};
  return out;
}

bool append_written_string(std::string& out, std::string_view text) { return append_string(out, text); }

std::optional<Json> read_stored_json(const std::filesystem::path& file) noexcept {
  try {
    const std::optional<std::string> text = read_file(file);
    // The parser would skip a byte-order mark, so it is refused here, before parsing.
    if (!text || text->starts_with(kByteOrderMark) || !is_valid_utf8(*text)) return std::nullopt;
    NestingCheck nesting;
    if (!Json::sax_parse(*text, &nesting)) return std::nullopt;
    // The second pass builds the value, now that its depth is known to be within the limit. With
    // exceptions off, a syntax error gives a discarded value.
    Json value = Json::parse(*text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    // Only memory exhaustion gets here; the caller then starts from its defaults.
    return std::nullopt;
  }
}

bool write_stored_json(const std::filesystem::path& file, const Json& value) noexcept {
  try {
    const std::string text = format_history(value);
    return !text.empty() && platform::replace_file_durably(file, text);
  } catch (const std::exception&) {
    // Memory exhaustion while formatting: like every failed save, the old file stays.
    return false;
  }
}

// A missing file and one that does not read look the same to the caller: both give an empty list.
Json load_history(const std::filesystem::path& file) { return read_stored_json(file).value_or(Json::array()); }

bool save_history(const std::filesystem::path& file, const Json& value) noexcept {
  return write_stored_json(file, value);
}

}  // namespace velmo::history
