#pragma once
// Reads back the Dialogue lines of an ASS file the danmaku writer made, so that tests
// check what a renderer is given rather than how the writer got there.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo::testing {

struct WrittenEvent {
  std::int64_t start = 0;  // centiseconds
  std::int64_t end = 0;
  int x = 0;
  int y = 0;
  std::optional<int> end_x;  // \move's, for a scrolling comment
  std::optional<int> font;   // \fs, when it differs from the style's
  std::string tags;          // the override block the writer put first, without its braces
  std::string text;          // what follows it
};

inline std::int64_t centiseconds_of(std::string_view time) {
  int h = 0, m = 0, s = 0, c = 0;
  std::sscanf(std::string(time).c_str(), "%d:%d:%d.%d", &h, &m, &s, &c);
  return ((std::int64_t{h} * 60 + m) * 60 + s) * 100 + c;
}

// The numbers inside `name(...)` in `tags`.
inline std::vector<int> tag_arguments(std::string_view tags, std::string_view name) {
  std::vector<int> numbers;
  const std::size_t at = tags.find(name);
  if (at == std::string_view::npos) return numbers;
  const char* pos = tags.data() + at + name.size();
  const char* end = tags.data() + tags.size();
  while (pos < end && *pos != ')') {
    int value = 0;
    const auto result = std::from_chars(pos, end, value);
    if (result.ec != std::errc{}) break;
    numbers.push_back(value);
    pos = result.ptr;
    if (pos < end && *pos == ',') ++pos;
  }
  return numbers;
}

inline std::vector<WrittenEvent> written_events(const std::string& ass) {
  std::vector<WrittenEvent> events;
  std::istringstream lines(ass);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("Dialogue: ")) continue;
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(line).substr(10);
    for (int i = 0; i < 9; ++i) {
      const std::size_t comma = rest.find(',');
      fields.push_back(rest.substr(0, comma));
      rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
    WrittenEvent event;
    event.start = centiseconds_of(fields[1]);
    event.end = centiseconds_of(fields[2]);
    if (rest.starts_with("{")) {
      const std::size_t close = rest.find('}');
      event.tags = std::string(rest.substr(1, close - 1));
      rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
    }
    event.text = std::string(rest);
    if (auto move = tag_arguments(event.tags, "\\move("); move.size() == 4) {
      event.x = move[0];
      event.y = move[1];
      event.end_x = move[2];
    } else if (auto pos = tag_arguments(event.tags, "\\pos("); pos.size() == 2) {
      event.x = pos[0];
      event.y = pos[1];
    }
    if (const std::size_t fs = event.tags.find("\\fs"); fs != std::string::npos) {
      int value = 0;
      std::from_chars(event.tags.data() + fs + 3, event.tags.data() + event.tags.size(), value);
      event.font = value;
    }
    events.push_back(std::move(event));
  }
  return events;
}

}  // namespace velmo::testing
