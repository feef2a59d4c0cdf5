/*
 * Reduces a failed probe's output to one short line, starting at the last error line of stderr
 * when there is one and at the tail of the output otherwise.
 */
#include "engine/probe_error.hpp"

#include <algorithm>
#include <string_view>

#include "text/unicode_text.hpp"

namespace velmo {
namespace {

constexpr std::size_t kShownFailureLength = 150;
constexpr std::size_t kTailLength = 500;

// Where the last line beginning with "ERROR:" starts, or npos.
std::size_t last_error_line(std::string_view text) {
  constexpr std::string_view marker = "ERROR:";
  for (std::size_t at = text.rfind(marker); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind(marker, at - 1)) {
    // A marker inside a line does not count, and the search goes on to its left.
    if (at == 0 || text[at - 1] == '\n') return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::string probe_error_text(const std::string& err, const std::string& out) {
  const std::string_view source = err.empty() ? out : err;
  const std::size_t error_line = err.empty() ? std::string_view::npos : last_error_line(err);
  std::string shown(error_line != std::string_view::npos ? source.substr(error_line)
                                                         : text::last_code_points(source, kTailLength));
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  // The cut counts code points, not bytes, so a multi-byte character is not split.
  return std::string(text::first_code_points(shown, kShownFailureLength));
}

}  // namespace velmo
