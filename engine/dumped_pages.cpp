/*
 * Scans the output line by line for the dump mark, takes what follows the mark as the url and
 * decodes the line below it as the page's body.
 */
#include "engine/dumped_pages.hpp"

#include "text/base64.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

constexpr std::string_view kDumpMark = "Dumping request to ";

// Gives views into `text`, not copies; "a\n" gives "a" and "", so even an empty text yields one
// line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::vector<DumpedPage> dumped_pages(std::string_view output) {
  const auto lines = lines_of(output);
  std::vector<DumpedPage> pages;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto mark = lines[i].find(kDumpMark);
    if (mark == std::string_view::npos) continue;
    pages.push_back({lines[i].substr(mark + kDumpMark.size()), decode_base64(text::trim(lines[i + 1]))});
  }
  return pages;
}

}  // namespace velmo
