#include "danmaku/danmaku_xml.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "danmaku/comment_text.hpp"
#include "danmaku/xml_text.hpp"

namespace velmo::danmaku {

namespace {

constexpr std::string_view kSpace = " \t\r\n";
// What may hold a <d> that is no comment: a comment, a CDATA section outside an element, a
// processing instruction; each from its start to its end.
constexpr std::pair<std::string_view, std::string_view> kUnreadMarkup[] = {
    {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};

bool is_space(char c) { return kSpace.find(c) != std::string_view::npos; }

std::size_t skip_space(std::string_view xml, std::size_t pos) {
  while (pos < xml.size() && is_space(xml[pos])) ++pos;
  return pos;
}

// True when xml[pos] starts the tag `<name` (or `</name` with `closing`) ending there.
bool is_tag(std::string_view xml, std::size_t pos, std::string_view name, bool closing) {
  std::string_view rest = xml.substr(pos);
  const std::string_view open = closing ? "</" : "<";
  if (!rest.starts_with(open) || !rest.substr(open.size()).starts_with(name)) return false;
  const std::size_t after = open.size() + name.size();
  return after < rest.size() && (is_space(rest[after]) || rest[after] == '>' || rest[after] == '/');
}

template <class Number>
std::optional<Number> whole_field(std::string_view field) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

std::optional<double> seconds_field(std::string_view field) {
  double value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  if (!std::isfinite(value) || value < 0 || value > kMaxSeconds) return std::nullopt;
  return value;
}

// The comment the p attribute describes, its text still empty.
std::optional<Comment> comment_of(std::string_view p) {
  // Only the four leading fields are read; those after them may be missing.
  constexpr std::size_t read = 4;
  std::string_view fields[read];
  for (std::size_t i = 0; i < read; ++i) {
    const std::size_t comma = p.find(',');
    fields[i] = p.substr(0, comma);
    if (comma == std::string_view::npos) {
      if (i + 1 < read) return std::nullopt;
    } else {
      p.remove_prefix(comma + 1);
    }
  }
  const auto seconds = seconds_field(fields[0]);
  const auto mode = whole_field<int>(fields[1]);
  const auto size = whole_field<int>(fields[2]);
  const auto rgb = whole_field<std::uint32_t>(fields[3]);
  if (!seconds || !mode || !size || *size < 1 || *size > kMaxSize || !rgb || *rgb > 0xFFFFFF) return std::nullopt;
  return Comment{*seconds, comment_kind(*mode), *size, *rgb, {}};
}

struct StartTag {
  std::size_t end = 0;  // just past its '>'
  bool empty_element = false;
  std::optional<std::string_view> p;
};

enum class Scan { done, malformed, cut_off };

// Reads the attributes of the start tag whose name ends at `pos`.
std::pair<Scan, StartTag> read_start_tag(std::string_view xml, std::size_t pos) {
  StartTag tag;
  while (true) {
    pos = skip_space(xml, pos);
    if (pos >= xml.size()) return {Scan::cut_off, tag};
    if (xml[pos] == '>' || xml.substr(pos).starts_with("/>")) {
      tag.empty_element = xml[pos] == '/';
      tag.end = pos + (tag.empty_element ? 2 : 1);
      return {Scan::done, tag};
    }
    const std::size_t name_end = xml.find_first_of(" \t\r\n=/>", pos);
    if (name_end == std::string_view::npos) return {Scan::cut_off, tag};
    const std::string_view name = xml.substr(pos, name_end - pos);
    pos = skip_space(xml, name_end);
    if (pos >= xml.size()) return {Scan::cut_off, tag};
    if (name.empty() || xml[pos] != '=') return {Scan::malformed, tag};
    pos = skip_space(xml, pos + 1);
    if (pos >= xml.size()) return {Scan::cut_off, tag};
    const char quote = xml[pos];
    if (quote != '"' && quote != '\'') return {Scan::malformed, tag};
    const std::size_t value_end = xml.find(quote, pos + 1);
    if (value_end == std::string_view::npos) return {Scan::cut_off, tag};
    if (name == "p") tag.p = xml.substr(pos + 1, value_end - pos - 1);
    pos = value_end + 1;
  }
}

// Finds the end tag of the element whose content starts at `pos`: answers where the
// content ends and where the end tag ends, or where stray markup starts.
std::pair<Scan, std::pair<std::size_t, std::size_t>> find_content_end(std::string_view xml, std::size_t pos) {
  while (true) {
    pos = xml.find('<', pos);
    if (pos == std::string_view::npos) return {Scan::cut_off, {}};
    if (xml.substr(pos).starts_with("<![CDATA[")) {
      const std::size_t end = xml.find("]]>", pos);
      // Stray markup: the comment is lost, and the reader goes on after its start.
      if (end == std::string_view::npos) return {Scan::malformed, {pos, pos}};
      pos = end + 3;
      continue;
    }
    if (!is_tag(xml, pos, "d", true)) return {Scan::malformed, {pos, pos}};
    const std::size_t close = skip_space(xml, pos + 3);
    if (close >= xml.size()) return {Scan::cut_off, {}};
    if (xml[close] != '>') return {Scan::malformed, {pos, pos}};
    return {Scan::done, {pos, close + 1}};
  }
}

struct Skipped {
  std::size_t end = 0;
  bool unterminated = false;
};

// Skips a comment, CDATA section or processing instruction at `pos`; answers where it
// ends, the same `pos` when there is none there. One that never ends costs only its
// own start: what follows is read as if it were not there.
Skipped skip_unread_markup(std::string_view xml, std::size_t pos) {
  for (const auto& [start, end] : kUnreadMarkup) {
    if (!xml.substr(pos).starts_with(start)) continue;
    const std::size_t found = xml.find(end, pos + start.size());
    if (found == std::string_view::npos) return {pos + start.size(), true};
    return {found + end.size(), false};
  }
  return {pos, false};
}

}  // namespace

DanmakuList read_danmaku_xml(std::string_view xml) {
  DanmakuList list;
  bool closed = false;
  std::size_t pos = 0;
  while ((pos = xml.find('<', pos)) != std::string_view::npos) {
    const Skipped skipped = skip_unread_markup(xml, pos);
    list.broken_document = list.broken_document || skipped.unterminated;
    if (skipped.end != pos) {
      pos = skipped.end;
      continue;
    }
    if (is_tag(xml, pos, "i", true)) closed = true;
    if (!is_tag(xml, pos, "d", false)) {
      ++pos;
      continue;
    }
    closed = false;
    const auto [tag_scan, tag] = read_start_tag(xml, pos + 2);
    if (tag_scan == Scan::cut_off) break;
    if (tag_scan == Scan::malformed || tag.empty_element) {
      ++list.broken_comments;
      list.broken_document = list.broken_document || tag_scan == Scan::malformed;
      pos = tag_scan == Scan::malformed ? pos + 1 : tag.end;
      continue;
    }
    const auto [content_scan, ends] = find_content_end(xml, tag.end);
    if (content_scan == Scan::cut_off) break;
    const auto [content_end, element_end] = ends;
    pos = element_end;
    std::optional<Comment> comment = tag.p ? comment_of(*tag.p) : std::nullopt;
    if (content_scan == Scan::malformed) list.broken_document = true;
    if (comment && content_scan == Scan::done) {
      comment->text = clean_comment_text(decode_xml_text(xml.substr(tag.end, content_end - tag.end)));
    }
    if (!comment || comment->text.empty()) {
      ++list.broken_comments;
      continue;
    }
    list.comments.push_back(std::move(*comment));
  }
  if (!closed) list.broken_document = true;
  return list;
}

}  // namespace velmo::danmaku
