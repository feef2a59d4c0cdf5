#include "engine/title_cut.hpp"

#include <string_view>

namespace velmo {
namespace {

// The longest start of `text` of at most `bytes` bytes that does not split a UTF-8 character.
std::string_view utf8_start(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view without_cut_ending(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string cut_to_budget(std::string_view head, std::string_view tail) {
  if (head.size() + tail.size() <= kNameBudget) return std::string(head) + std::string(tail);
  if (tail.size() >= kNameBudget) return std::string(without_cut_ending(utf8_start(tail, kNameBudget)));
  return std::string(without_cut_ending(utf8_start(head, kNameBudget - tail.size()))) + std::string(tail);
}

}  // namespace velmo
