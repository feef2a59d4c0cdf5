// The danmaku reader and ASS writer fed arbitrary bytes: never crashes, and every
// Dialogue line it writes is one line of ten fields whose text opens no override block.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "danmaku/ass_writer.hpp"
#include "danmaku/danmaku_xml.hpp"

namespace {

void check_dialogue(std::string_view line) {
  // Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, then the text.
  std::string_view rest = line.substr(std::string_view("Dialogue: ").size());
  for (int field = 0; field < 9; ++field) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) std::abort();
    if (rest.substr(0, comma).find_first_of("{}\\") != std::string_view::npos) std::abort();
    rest.remove_prefix(comma + 1);
  }
  // The writer's own override block, then the comment's text.
  if (!rest.starts_with("{")) std::abort();
  const std::size_t close = rest.find('}');
  if (close == std::string_view::npos || rest.substr(1, close - 1).find('{') != std::string_view::npos) std::abort();
  const std::string_view text = rest.substr(close + 1);
  if (text.empty() || text.find_first_of("{}\\\r") != std::string_view::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto list = velmo::danmaku::read_danmaku_xml(bytes);
  velmo::danmaku::AssOptions options;
  // A small screen so that the lanes fill and drop comments too.
  options.play_width = 320;
  options.play_height = 180;
  const auto result = velmo::danmaku::write_ass(list, options);
  const auto& counts = result.counts;
  if (counts.written + counts.no_room + counts.unsupported + counts.broken !=
      list.comments.size() + list.broken_comments) {
    std::abort();
  }
  std::size_t dialogues = 0;
  std::string_view rest = result.text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) std::abort();  // every line ends in a line feed
    const std::string_view line = rest.substr(0, end);
    if (line.find('\r') != std::string_view::npos) std::abort();
    if (line.starts_with("Dialogue: ")) {
      check_dialogue(line);
      ++dialogues;
    }
    rest.remove_prefix(end + 1);
  }
  if (dialogues != counts.written) std::abort();
  return 0;
}
