/*
 * Writes C++ values as script source and joins them into a call. js_call passes each argument to
 * js_literal, which picks the form by the variant's type: plain decimals for integers,
 * js_number_literal for doubles, js_text_literal for texts, and an object literal of quoted texts
 * for a history item. Nothing is shared between calls.
 */
#include "shell/js_literal.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/unicode_text.hpp"

namespace velmo {
namespace {

void append_hex(std::string& out, const char* prefix, unsigned value, int digits) {
  std::array<char, 16> buffer{};
  // The width comes from digits and is only a minimum. A two-character prefix, at most eight hex
  // digits and the terminator fit the 16 bytes.
  std::snprintf(buffer.data(), buffer.size(), "%s%0*x", prefix, digits, value);
  out += buffer.data();
}

void append_escaped(std::string& out, char32_t cp) {
  if (cp < 0x100) {
    append_hex(out, "\\x", cp, 2);
  } else if (cp < 0x10000) {
    append_hex(out, "\\u", cp, 4);
  } else {
    // Script texts are UTF-16: a code point above the BMP is its surrogate pair.
    char32_t offset = cp - 0x10000;
    // For U+E0001 the offset is 0xD0001: its upper bits give 0xD800 + 0x340 = 0xDB40 and its low
    // ten bits 0xDC00 + 1 = 0xDC01.
    append_hex(out, "\\u", 0xD800 + (offset >> 10), 4);
    append_hex(out, "\\u", 0xDC00 + (offset & 0x3FF), 4);
  }
}

}  // namespace

std::string js_text_literal(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // Double quotes are used only when that saves escaping: it's becomes "it's", but a text holding
  // both kinds is put in single quotes with its single quotes escaped.
  const char quote = has_single && !has_double ? '"' : '\'';

  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    // Moves pos past the code point, so start to pos spans its own bytes, which are copied
    // unchanged when it is printable.
    char32_t cp = text::next_code_point(text, pos);
    if (cp == '\\' || cp == static_cast<char32_t>(quote)) {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (text::is_printable(cp)) {
      out.append(text.data() + start, pos - start);
    } else {
      append_escaped(out, cp);
    }
  }
  out += quote;
  return out;
}

// Takes the shortest digits that read back as the same double, then places the decimal point
// itself: plain notation for exponents -4 to 15, an exponent outside that range. Plain whole
// values keep a trailing .0, and negative zero gives -0.0.
std::string js_number_literal(double value) {
  // Infinity and NaN have no decimal form; these are the names a script reads.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

  // The shortest scientific form of a double is far below 64 characters, so the conversion cannot
  // run out of room and its error is ignored.
  std::array<char, 64> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  (void)error;
  std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const bool negative = scientific.front() == '-';
  if (negative) scientific.remove_prefix(1);
  auto e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  auto exponent_text = scientific.substr(e + 1);
  // from_chars accepts a minus sign but no plus sign.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  std::string out = negative ? "-" : "";
  // 1.5e16 has digits 15 and exponent 16 and gives 1.5e+16; 0.00001 gives 1e-05.
  if (exponent >= 16 || exponent < -4) {
    out += digits.front();
    if (digits.size() > 1) out += "." + digits.substr(1);
    std::array<char, 16> exponent_buffer{};
    std::snprintf(exponent_buffer.data(), exponent_buffer.size(), "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    out += exponent_buffer.data();
  } else if (exponent < 0) {
    // 0.00012 has digits 12 and exponent -4, so three zeros follow the point.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    // Digits before the point: 1500 has digits 15 and whole 4, padded to 1500.0; 12.5 has digits
    // 125 and whole 2, split after 12.
    auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits + std::string(whole - digits.size(), '0') + ".0";
    } else {
      out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  }
  return out;
}

std::string js_literal(const JsValue& value) {
  struct Visitor {
    std::string operator()(int number) const { return std::to_string(number); }
    std::string operator()(std::uint64_t number) const { return std::to_string(number); }
    std::string operator()(double number) const { return js_number_literal(number); }
    std::string operator()(const std::string& text) const { return js_text_literal(text); }
    std::string operator()(const HistoryItem& item) const {
      const std::pair<const char*, const std::string*> fields[] = {{"file", &item.file},
                                                                   {"size", &item.size},
                                                                   {"time", &item.time},
                                                                   {"folder", &item.folder},
                                                                   {"path", &item.path}};
      std::string out = "{";
      for (const auto& [name, field] : fields) {
        // Longer than the opening brace means a field is already written.
        if (out.size() > 1) out += ", ";
        out += js_text_literal(name) + ": " + js_text_literal(*field);
      }
      // Only a download that kept extra files names them: the record is otherwise as it was.
      if (!item.extras.empty()) {
        out += ", " + js_text_literal("extras") + ": [";
        for (std::size_t i = 0; i < item.extras.size(); ++i)
          out += (i > 0 ? ", " : "") + js_text_literal(item.extras[i]);
        out += "]";
      }
      return out + "}";
    }
  };
  return std::visit(Visitor{}, value);
}

// fn is copied as it stands, so it must already be valid script; only the arguments become
// literals. With count 0, args is not read and the result is fn().
std::string js_call(std::string_view fn, const JsValue* args, std::size_t count) {
  std::string script(fn);
  script += '(';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) script += ',';
    script += js_literal(args[i]);
  }
  script += ')';
  return script;
}

}  // namespace velmo
