/*
 * Looks a file name up in a checksum list, skipping lines without the expected shape. A match does
 * not end the walk, because a later line may still contradict it.
 */
#include "tools/release_sums.hpp"

#include "text/hex.hpp"

namespace velmo {
namespace {

constexpr std::size_t kHexDigits = 64;

struct SumsLine {
  std::string_view hex;
  std::string_view name;
};

std::optional<SumsLine> read_line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  // 64 digits, two separators and one name character make 67, so both indexed reads stay in range.
  if (line.size() < kHexDigits + 3 || line[kHexDigits] != ' ' ||
      (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*'))
    return std::nullopt;
  return SumsLine{line.substr(0, kHexDigits), line.substr(kHexDigits + 2)};
}

}  // namespace

std::optional<std::string> listed_sha256(std::string_view sums, std::string_view name) {
  std::optional<std::string> found;
  while (!sums.empty()) {
    auto end = sums.find('\n');
    auto line = read_line(sums.substr(0, end));
    sums.remove_prefix(end == std::string_view::npos ? sums.size() : end + 1);
    if (!line || line->name != name) continue;
    auto digest = decode_hex(line->hex);
    if (!digest || (found && *found != *digest)) return std::nullopt;
    found = std::move(digest);
  }
  return found;
}

}  // namespace velmo
