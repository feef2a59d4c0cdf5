/*
 * Splits a PATH value and tries a tool name in its folders in order, so an earlier folder wins.
 */
#include "tools/tool_search.hpp"

#include <filesystem>

#include "platform/locations.hpp"
#include "platform/path_text.hpp"

namespace velmo {

std::vector<std::string> path_entries(const std::optional<std::string>& path_variable) {
  std::vector<std::string> entries;
  std::string_view rest = path_variable ? std::string_view(*path_variable) : std::string_view();
  const char separator = platform::path_list_separator();
  for (;;) {
    auto at = rest.find(separator);
    // Without a separator left, at is npos and substr takes the whole rest; a set but empty value
    // thus gives one empty entry.
    entries.emplace_back(rest.substr(0, at));
    if (at == std::string_view::npos) return entries;
    rest.remove_prefix(at + 1);
  }
}

std::optional<std::string> find_on_path(std::string_view name, const std::optional<std::string>& path_variable) {
  if (!path_variable) return std::nullopt;
  for (const auto& entry : path_entries(path_variable)) {
    if (entry.empty()) continue;
    std::string candidate = platform::join_path(entry, name);
    std::error_code ec;
    // With ec, an unreadable folder counts as a miss instead of throwing.
    if (std::filesystem::is_regular_file(platform::path_from_utf8(candidate), ec)) return candidate;
  }
  return std::nullopt;
}

}  // namespace velmo
