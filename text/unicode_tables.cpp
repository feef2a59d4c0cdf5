#include "text/unicode_tables.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "text/unicode_text.hpp"

namespace velmo::text::tables {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

struct DigitRange {
  char32_t first;
  char32_t last;
  int first_value;
};

// Every `step`-th code point from `first` to `last` lower-cases to itself plus `offset`.
struct LowerRun {
  char32_t first;
  char32_t last;
  int step;
  int offset;
};

// A lower-case form of more than one code point; unused places hold 0.
struct LongerLower {
  char32_t from;
  char32_t to[3];
};

#include "text/unicode_tables_data.inc"

// The entry with the greatest `first` not above `cp`, or nullptr.
template <typename Entry, std::size_t N>
const Entry* entry_at(const Entry (&table)[N], char32_t cp) {
  const Entry* after = std::upper_bound(std::begin(table), std::end(table), cp,
                                        [](char32_t value, const Entry& entry) { return value < entry.first; });
  if (after == std::begin(table)) return nullptr;
  const Entry* entry = after - 1;
  return cp <= entry->last ? entry : nullptr;
}

template <std::size_t N>
bool in(const CodePointRange (&table)[N], char32_t cp) {
  return entry_at(table, cp) != nullptr;
}

constexpr char32_t kCapitalSigma = 0x3A3;
constexpr char32_t kFinalSigma = 0x3C2;

// What final sigma's context sees of a character; case-ignorable wins over cased.
enum class CaseKind { ignorable, cased, other };

struct Decoded {
  char32_t cp;
  std::size_t begin;
  std::size_t end;
  bool well_formed;
};

CaseKind case_kind(const Decoded& c) {
  // An ill-formed byte ends the context like an uncased letter.
  if (!c.well_formed) return CaseKind::other;
  if (in(kCaseIgnorable, c.cp)) return CaseKind::ignorable;
  if (in(kCased, c.cp)) return CaseKind::cased;
  return CaseKind::other;
}

// Whether the first character of [begin, end) that is not case-ignorable is cased.
template <typename Iterator>
bool cased_next(Iterator begin, Iterator end) {
  for (; begin != end; ++begin) {
    const CaseKind kind = case_kind(*begin);
    if (kind != CaseKind::ignorable) return kind == CaseKind::cased;
  }
  return false;
}

std::vector<Decoded> decode(std::string_view text) {
  std::vector<Decoded> chars;
  chars.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t begin = pos;
    const char32_t cp = next_code_point(text, pos);
    // A replacement character that was really in the text is three bytes long.
    const bool well_formed = cp != 0xFFFD || pos - begin == 3;
    chars.push_back({cp, begin, pos, well_formed});
  }
  return chars;
}

void append_lower(std::string& out, char32_t cp) {
  if (const LongerLower* longer = std::find_if(std::begin(kLongerLower), std::end(kLongerLower),
                                               [cp](const LongerLower& entry) { return entry.from == cp; });
      longer != std::end(kLongerLower)) {
    for (char32_t to : longer->to)
      if (to != 0) append_code_point(out, to);
    return;
  }
  const LowerRun* run = entry_at(kLowerRuns, cp);
  if (run != nullptr && (cp - run->first) % static_cast<char32_t>(run->step) == 0) {
    append_code_point(out, static_cast<char32_t>(static_cast<int>(cp) + run->offset));
  } else {
    append_code_point(out, cp);
  }
}

}  // namespace

bool is_space(char32_t cp) { return in(kSpace, cp); }

std::optional<int> decimal_digit_value(char32_t cp) {
  const DigitRange* range = entry_at(kDecimalDigits, cp);
  if (range == nullptr) return std::nullopt;
  return range->first_value + static_cast<int>(cp - range->first);
}

bool is_printable(char32_t cp) { return in(kPrintable, cp); }

std::string to_lower(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  const std::vector<Decoded> chars = decode(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const Decoded& c = chars[i];
    if (!c.well_formed) {
      out.append(text.substr(c.begin, c.end - c.begin));
    } else if (c.cp == kCapitalSigma &&
               cased_next(chars.rbegin() + static_cast<std::ptrdiff_t>(chars.size() - i), chars.rend()) &&
               !cased_next(chars.begin() + static_cast<std::ptrdiff_t>(i + 1), chars.end())) {
      append_code_point(out, kFinalSigma);
    } else {
      append_lower(out, c.cp);
    }
  }
  return out;
}

}  // namespace velmo::text::tables
