/*
 * Copies a probe entry's text and parses its duration strictly, so that placeholders end up as
 * empty values.
 */
#include "engine/video_facts.hpp"

#include <charconv>
#include <cmath>

namespace velmo {
namespace {

std::optional<double> seconds(std::string_view text) {
  double value = 0;
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data(), last, value);
  // from_chars also reads "inf" and "nan", and stops at the first character that does not fit:
  // "12:30" yields 12 with `end` at the colon, so it is refused.
  if (text.empty() || error != std::errc() || end != last || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

}  // namespace

VideoFacts video_facts(const ProbeEntry& entry) {
  const bool no_resolution = entry.resolution == "?" || entry.resolution == "NA";
  return VideoFacts{entry.title, seconds(entry.duration), no_resolution ? std::string() : entry.resolution};
}

}  // namespace velmo
