#include "platform/windows/command_line.hpp"

#include <cstddef>

namespace velmo::platform::windows {
namespace {

bool needs_quotes(const std::wstring& argument) {
  return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring::npos;
}

void append_quoted(const std::wstring& argument, std::wstring& line) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of backslashes is literal unless a quote follows it.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    line += c;
    backslashes = 0;
  }
  // The closing quote must not be escaped by the argument's own trailing backslashes.
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

}  // namespace

std::wstring command_line(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += L' ';
    if (needs_quotes(argument)) {
      append_quoted(argument, line);
    } else {
      line += argument;
    }
  }
  return line;
}

}  // namespace velmo::platform::windows
