/*
 * Splits the probe's output into lines and each line into fields at "|", and builds links to
 * single parts. Lines and fields stay views into the caller's text until entry_of copies them into
 * strings.
 */
#include "engine/video_parts.hpp"

#include "text/unicode_text.hpp"

namespace velmo {
namespace {

ProbeEntry entry_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    auto bar = line.find('|');
    fields.push_back(line.substr(0, bar));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  // The loop pushes before it can break, so fields[0] exists even for an empty line. "A|60" gives
  // title "A", duration "60" and resolution "?"; a fourth field is ignored.
  return ProbeEntry{std::string(fields[0]), std::string(fields.size() > 1 ? fields[1] : "?"),
                    std::string(fields.size() > 2 ? fields[2] : "?")};
}

}  // namespace

std::vector<ProbeEntry> probe_entries(std::string_view output) {
  std::vector<std::string_view> lines;
  for (std::string_view rest = text::trim(output); !rest.empty();) {
    auto end = rest.find('\n');
    auto line = text::trim(rest.substr(0, end));
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (lines.size() <= 1) return {entry_of(lines.empty() ? std::string_view() : lines.front())};
  std::vector<ProbeEntry> entries;
  entries.reserve(lines.size());
  for (auto line : lines) entries.push_back(entry_of(line));
  return entries;
}

std::string part_link(std::string_view link, int number) {
  auto fragment = link.find('#');
  std::string_view base = link.substr(0, fragment);
  std::string out(base);
  // Only the text before "#" decides the separator: "v?x=1#t" becomes "v?x=1&p=2#t" for part 2,
  // and "v#a?b" becomes "v?p=2#a?b".
  out += base.find('?') == std::string_view::npos ? '?' : '&';
  out += "p=" + std::to_string(number);
  if (fragment != std::string_view::npos) out += link.substr(fragment);
  return out;
}

}  // namespace velmo
