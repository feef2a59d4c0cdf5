#include "engine/title_cut.hpp"

#include <algorithm>
#include <string_view>

namespace velmo {

std::optional<std::size_t> title_byte_limit(std::string_view title) {
  constexpr std::size_t budget = kFileNameLimit - kLongestNameEnding;
  constexpr std::string_view widened = "\"*:<>?|/\\";
  const auto signs = static_cast<std::size_t>(
      std::count_if(title.begin(), title.end(), [&](char c) { return widened.find(c) != std::string_view::npos; }));
  if (title.size() + 2 * signs <= budget) return std::nullopt;
  // A cut title never holds more signs than the whole; a third of the budget fits
  // even when every byte is one.
  return std::max(budget > 2 * signs ? budget - 2 * signs : 0, budget / 3);
}

}  // namespace velmo
