// yt-dlp's update locks from arbitrary bytes: never crashes, a pattern of plain
// letters and digits matches exactly the texts it starts, and the locks never allow a
// tag newer than the newest or one that is no version. Input: the pattern's line,
// then the identifier's line, then the lock file's text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/python_pattern.hpp"
#include "tools/ytdlp_release.hpp"

namespace {

std::string_view take_line(std::string_view& input) {
  const std::size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
  return line;
}

bool is_plain(std::string_view pattern) {
  for (char c : pattern)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' '))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view pattern = take_line(input);
  const std::string_view identifier = take_line(input);

  const auto matched = velmo::python_pattern_matches(pattern, identifier);
  if (is_plain(pattern) && matched != identifier.starts_with(pattern)) std::abort();

  const std::string newest = "2026.08.19";
  for (std::string_view repository : {"yt-dlp/yt-dlp", "yt-dlp/yt-dlp-nightly-builds"}) {
    const std::string allowed = velmo::tag_allowed_by_locks(input, repository, identifier, newest);
    if (!velmo::is_ytdlp_version(allowed) || velmo::compare_ytdlp_versions(allowed, newest) > 0) std::abort();
  }
  return 0;
}
