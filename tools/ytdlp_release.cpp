#include "tools/ytdlp_release.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <vector>

#include "text/line_splitter.hpp"
#include "tools/python_pattern.hpp"

namespace velmo {
namespace {

// Long enough for any real version, short enough to be harmless in a path.
constexpr std::size_t kMaxVersionLength = 40;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view next_number(std::string_view& rest) {
  const auto dot = rest.find('.');
  std::string_view number = rest.substr(0, dot);
  rest.remove_prefix(dot == std::string_view::npos ? rest.size() : dot + 1);
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  return number;
}

// The first word of `line` and the rest after one space, as Python's split(' ', 1).
std::string_view take_word(std::string_view& line) {
  const auto space = line.find(' ');
  std::string_view word = line.substr(0, space);
  line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
  return word;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  LineSplitter splitter;
  const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
  splitter.feed(text, keep);
  splitter.finish(keep);
  return lines;
}

}  // namespace

bool is_ytdlp_version(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionLength) return false;
  bool after_digit = false;
  for (const char c : text) {
    if (c == '.' && after_digit) {
      after_digit = false;
    } else if (is_digit(c)) {
      after_digit = true;
    } else {
      return false;
    }
  }
  return after_digit;
}

int compare_ytdlp_versions(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const std::string_view x = next_number(a);
    const std::string_view y = next_number(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    if (const int order = x.compare(y); order != 0) return order < 0 ? -1 : 1;
  }
  if (a.empty() == b.empty()) return 0;
  return a.empty() ? -1 : 1;
}

std::optional<std::string> tag_from_latest_location(std::string_view location) {
  constexpr std::string_view tag_path = "/releases/tag/";
  const auto at = location.rfind(tag_path);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view tag = location.substr(at + tag_path.size());
  if (!is_ytdlp_version(tag)) return std::nullopt;
  return std::string(tag);
}

std::optional<std::string> tag_from_release_json(std::string_view body) {
  const auto release = nlohmann::json::parse(body, nullptr, false);
  if (!release.is_object()) return std::nullopt;
  const auto tag = release.find("tag_name");
  if (tag == release.end() || !tag->is_string()) return std::nullopt;
  const auto& text = tag->get_ref<const std::string&>();
  if (!is_ytdlp_version(text)) return std::nullopt;
  return text;
}

std::string tag_allowed_by_locks(std::string_view update_spec, std::string_view repository, std::string_view identifier,
                                 const std::string& newest) {
  const std::vector<std::string> lines = lines_of(update_spec);
  bool second_form = false;
  for (const std::string& line : lines) second_form = second_form || line.starts_with("lockV2 ");
  for (const std::string& whole_line : lines) {
    std::string_view line = whole_line;
    const std::string_view keyword = take_word(line);
    if (keyword != (second_form ? "lockV2" : "lock")) continue;
    if (second_form && take_word(line) != repository) continue;
    const std::string_view tag = take_word(line);
    // Locks to a tag that is not a version only forbid that tag; the newest is a version.
    if (!is_ytdlp_version(tag)) continue;
    // A pattern this reader cannot take is passed over: the new copy's version run
    // still refuses a release that does not run here.
    if (python_pattern_matches(line, identifier).value_or(false)) {
      return compare_ytdlp_versions(tag, newest) < 0 ? std::string(tag) : newest;
    }
  }
  return newest;
}

}  // namespace velmo
