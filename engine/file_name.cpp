/*
 * Builds a download's file name from its title. Sanitising comes first, since the part ending is
 * looked for in the cleaned text; the split then sets apart what a cut has to keep, and the last
 * step adds the copy mark within the byte budget. The functions work on bytes and share no state.
 */
#include "engine/file_name.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/title_cut.hpp"

namespace velmo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// yt-dlp first turns the ":" of every run such as 12:30 or 1:02:03 into "_".
std::string with_times_marked(std::string_view text) {
  std::string out(text);
  std::size_t i = 0;
  while (i < out.size()) {
    if (!is_digit(out[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < out.size() && is_digit(out[end])) ++end;
    // In 1:02:03 each colon has digits on both sides, so the scan hops from one to the next and
    // gives 1_02_03; the colon of "12: a" stays for full_width.
    std::size_t matched = end;
    while (matched + 1 < out.size() && out[matched] == ':' && is_digit(out[matched + 1])) {
      out[matched] = '_';
      matched += 2;
      while (matched < out.size() && is_digit(out[matched])) ++matched;
    }
    i = matched;
  }
  return out;
}

// The full-width sign yt-dlp puts for one of " * : < > ? | / \ (U+FF02 … U+FF3C, ⧸, ⧹).
std::string_view full_width(char c) {
  switch (c) {
    case '"':
      return "\xEF\xBC\x82";
    case '*':
      return "\xEF\xBC\x8A";
    case ':':
      return "\xEF\xBC\x9A";
    case '<':
      return "\xEF\xBC\x9C";
    case '>':
      return "\xEF\xBC\x9E";
    case '?':
      return "\xEF\xBC\x9F";
    case '|':
      return "\xEF\xBD\x9C";
    case '/':
      return "\xE2\xA7\xB8";
    case '\\':
      return "\xE2\xA7\xB9";
    default:
      return {};
  }
}

// A line break stands for one blank that yt-dlp drops at either end together with
// the blanks, "_" and "-" between it and that end; kBreak marks it until then.
constexpr char kBreak = '\0';

bool strippable(char c) { return c == kBreak || c == ' ' || c == '_' || c == '-'; }

}  // namespace

std::string ytdlp_sanitized(std::string_view text) {
  if (text.empty()) return {};
  std::string marked;
  for (char c : with_times_marked(text)) {
    if (c == '\n') {
      // The length is spelled out because the pair starts with a zero byte; a run such as "\n\n"
      // adds just one pair.
      if (!marked.ends_with(std::string_view("\0 ", 2))) marked.append("\0 ", 2);
    } else if (auto sign = full_width(c); !sign.empty()) {
      marked += sign;
    } else if (static_cast<unsigned char>(c) >= 32 && c != 127) {
      // Bytes of multi-byte UTF-8 characters pass the test above only as unsigned; a signed char
      // would make them negative.
      marked += c;
    }
  }
  std::string_view kept = marked;
  if (kept.starts_with(kBreak)) {
    while (!kept.empty() && strippable(kept.front())) kept.remove_prefix(1);
  }
  // The pair ends in its blank, so a final break leaves kBreak second to last: "a_\n" becomes "a",
  // while "a_" keeps its "_".
  if (kept.size() >= 2 && kept[kept.size() - 2] == kBreak) {
    while (!kept.empty() && strippable(kept.back())) kept.remove_suffix(1);
  }
  std::string out;
  for (char c : kept)
    if (c != kBreak) out += c;
  return out.empty() ? "_" : out;
}

NameParts split_part_ending(std::string_view title, int part) {
  if (part <= 0) return {std::string(title), {}};
  std::string number = std::to_string(part);
  if (number.size() < 2) number.insert(0, "0");
  const std::string mark = " p" + number;
  // For part 2, "A p02 B p021" first matches inside " p021", is refused for the "1" after it, and
  // then splits into "A" and " p02 B p021".
  for (std::size_t from = std::string_view::npos;;) {
    const std::size_t at = title.rfind(mark, from);
    if (at == std::string_view::npos) break;
    const std::size_t after = at + mark.size();
    if (after == title.size() || title[after] == ' ')
      return {std::string(title.substr(0, at)), std::string(title.substr(at))};
    // Going on from 0 would wrap `from` round to npos and search from the end again without
    // stopping.
    if (at == 0) break;
    from = at - 1;
  }
  return {std::string(title), {}};
}

std::string fitted_name(const NameParts& parts, int copy) {
  const std::string copy_mark = copy > 1 ? " (" + std::to_string(copy) + ")" : "";
  // Ending and copy mark together exceed the budget here, so head and ending are fitted first and
  // the copy mark gets a cut of its own.
  if (parts.ending.size() + copy_mark.size() > kNameBudget)
    return cut_to_budget(cut_to_budget(parts.head, parts.ending), copy_mark);
  return cut_to_budget(parts.head, parts.ending + copy_mark);
}

std::string as_literally_written(std::string_view name) {
  std::string out;
  for (char c : name) out += c == '$' ? std::string_view("\xEF\xBC\x84") : std::string_view(&c, 1);
  return out;
}

}  // namespace velmo
