// Writes engine/unicode_tables_data.inc: the character properties the text helpers
// use, read from ICU, as compact range tables for builds without ICU.
//   velmo_generate_unicode_tables engine/unicode_tables_data.inc

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr UChar32 kLastCodePoint = 0x10FFFF;

bool is_surrogate(UChar32 cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

std::string hex(UChar32 value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
  return buffer;
}

// The same rules as the ICU-backed text helpers.
bool is_space(UChar32 cp) { return (cp >= 0x1C && cp <= 0x1F) || u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE); }

bool is_printable(UChar32 cp) {
  if (cp < 0x80) return cp >= 0x20 && cp < 0x7F;
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// The full lower-case mapping of one code point with no surrounding text.
std::u32string lower_alone(UChar32 cp) {
  UChar source[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(source, length, cp);
  UChar result[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t result_length = u_strToLower(result, 8, source, length, "", &status);
  if (U_FAILURE(status)) throw std::runtime_error("u_strToLower failed at " + hex(cp));
  std::u32string out;
  for (int32_t i = 0; i < result_length;) {
    UChar32 c;
    U16_NEXT(result, i, result_length, c);
    out += static_cast<char32_t>(c);
  }
  return out;
}

void write_ranges(std::ostream& out, const char* name, const std::function<bool(UChar32)>& has) {
  out << "constexpr CodePointRange " << name << "[] = {\n";
  UChar32 cp = 0;
  while (cp <= kLastCodePoint) {
    if (!has(cp)) {
      ++cp;
      continue;
    }
    const UChar32 first = cp;
    while (cp + 1 <= kLastCodePoint && has(cp + 1)) ++cp;
    out << "    {" << hex(first) << ", " << hex(cp) << "},\n";
    ++cp;
  }
  out << "};\n\n";
}

// Runs of digits whose values count up by one from the run's first.
void write_digits(std::ostream& out) {
  out << "constexpr DigitRange kDecimalDigits[] = {\n";
  UChar32 cp = 0;
  const auto digit = [](UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER ? u_charDigitValue(c) : -1; };
  while (cp <= kLastCodePoint) {
    const int value = digit(cp);
    if (value < 0) {
      ++cp;
      continue;
    }
    const UChar32 first = cp;
    while (cp + 1 <= kLastCodePoint && digit(cp + 1) == digit(cp) + 1 && digit(cp) >= 0) ++cp;
    out << "    {" << hex(first) << ", " << hex(cp) << ", " << value << "},\n";
    ++cp;
  }
  out << "};\n\n";
}

// Single code point mappings as runs of equal offset, every code point (step 1) or
// every second one (step 2, the alternating upper/lower blocks); longer mappings apart.
void write_lower(std::ostream& out) {
  struct Mapping {
    UChar32 from;
    long offset;
  };
  std::vector<Mapping> single;
  std::vector<std::pair<UChar32, std::u32string>> longer;
  for (UChar32 cp = 0; cp <= kLastCodePoint; ++cp) {
    if (is_surrogate(cp)) continue;
    const std::u32string lower = lower_alone(cp);
    if (lower.size() == 1 && lower[0] == static_cast<char32_t>(cp)) continue;
    if (lower.size() == 1) {
      single.push_back({cp, static_cast<long>(lower[0]) - cp});
    } else {
      longer.emplace_back(cp, lower);
    }
  }

  out << "constexpr LowerRun kLowerRuns[] = {\n";
  for (std::size_t i = 0; i < single.size();) {
    std::size_t end = i + 1;
    int step = 1;
    if (end < single.size() && single[end].offset == single[i].offset) {
      const UChar32 gap = single[end].from - single[i].from;
      if (gap <= 2) {
        step = gap;
        while (end < single.size() && single[end].offset == single[i].offset &&
               single[end].from == single[end - 1].from + step)
          ++end;
      }
    }
    const UChar32 last = single[end - 1].from;
    out << "    {" << hex(single[i].from) << ", " << hex(last) << ", " << step << ", " << single[i].offset << "},\n";
    i = end;
  }
  out << "};\n\n";

  out << "constexpr LongerLower kLongerLower[] = {\n";
  for (const auto& [from, to] : longer) {
    if (to.size() > 3) throw std::runtime_error("lower-case mapping longer than 3 at " + hex(from));
    out << "    {" << hex(from) << ", {";
    for (std::size_t k = 0; k < 3; ++k)
      out << (k ? ", " : "") << (k < to.size() ? hex(static_cast<UChar32>(to[k])) : "0");
    out << "}},\n";
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUTPUT\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  UVersionInfo unicode;
  u_getUnicodeVersion(unicode);
  char unicode_text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(unicode, unicode_text);

  out << "// Generated by engine/generate_unicode_tables.cpp from ICU " << U_ICU_VERSION << " (Unicode " << unicode_text
      << "). Do not edit.\n"
      << "// clang-format off\n\n";
  write_ranges(out, "kSpace", is_space);
  write_digits(out);
  write_ranges(out, "kPrintable", is_printable);
  // Lower-casing's context: final sigma looks past case-ignorable characters to cased ones.
  write_ranges(out, "kCased", [](UChar32 cp) { return u_hasBinaryProperty(cp, UCHAR_CASED) != 0; });
  write_ranges(out, "kCaseIgnorable", [](UChar32 cp) { return u_hasBinaryProperty(cp, UCHAR_CASE_IGNORABLE) != 0; });
  write_lower(out);
  out << "// clang-format on\n";
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
