/*
 * Hands out lanes first come, first served: a search tries each run of `span` adjacent lanes,
 * takes the first one wholly free and records the new comment there. ScrollLanes compares
 * movements, FixedLanes only end times. Both keep just the latest comment of a lane, which
 * suffices only while start times never go down.
 */
#include "danmaku/lanes.hpp"

namespace velmo::danmaku {

ScrollLanes::ScrollLanes(std::size_t count, double screen_width, std::int64_t duration, double gap)
    : lanes_(count), screen_width_(screen_width), duration_(duration), gap_(gap) {}

// Example with width 1920, duration 800, gap 19 and a comment 200 wide before: it moves 2.65 a
// centisecond and has entered after 83. A new one 600 wide moves 3.15 and must wait 197 so as not
// to catch up.
bool ScrollLanes::clear_of(const Occupant& before, std::int64_t start, double width) const {
  if (!before.present) return true;
  const auto elapsed = static_cast<double>(start - before.start);
  const double before_speed = (screen_width_ + before.width) / static_cast<double>(duration_);
  const double speed = (screen_width_ + width) / static_cast<double>(duration_);
  // The distance between the new comment's left edge and the right edge of the one
  // before changes linearly, so it is enough to check it where the new one enters and
  // where the one before has left.
  const bool entered = before_speed * elapsed >= before.width + gap_;
  // Once the one before has left, the bracket is zero or negative and this holds.
  const bool never_reached = screen_width_ - speed * (static_cast<double>(duration_) - elapsed) >= gap_;
  return entered && never_reached;
}

std::optional<std::size_t> ScrollLanes::take(std::int64_t start, double width, std::size_t span) {
  if (span == 0 || span > lanes_.size()) return std::nullopt;
  for (std::size_t first = 0; first + span <= lanes_.size(); ++first) {
    bool clear = true;
    for (std::size_t lane = first; lane < first + span && clear; ++lane) clear = clear_of(lanes_[lane], start, width);
    if (!clear) continue;
    for (std::size_t lane = first; lane < first + span; ++lane) lanes_[lane] = Occupant{start, width, true};
    return first;
  }
  return std::nullopt;
}

FixedLanes::FixedLanes(std::size_t count, std::int64_t duration) : free_from_(count, 0), duration_(duration) {}

bool FixedLanes::free(std::size_t first, std::size_t span, std::int64_t start) const {
  for (std::size_t lane = first; lane < first + span; ++lane) {
    // A lane whose comment ends exactly at `start` counts as free.
    if (free_from_[lane] > start) return false;
  }
  return true;
}

void FixedLanes::occupy(std::size_t first, std::size_t span, std::int64_t start) {
  for (std::size_t lane = first; lane < first + span; ++lane) free_from_[lane] = start + duration_;
}

std::optional<std::size_t> FixedLanes::take_from_top(std::int64_t start, std::size_t span) {
  if (span == 0 || span > free_from_.size()) return std::nullopt;
  for (std::size_t first = 0; first + span <= free_from_.size(); ++first) {
    if (!free(first, span, start)) continue;
    occupy(first, span, start);
    return first;
  }
  return std::nullopt;
}

std::optional<std::size_t> FixedLanes::take_from_bottom(std::int64_t start, std::size_t span) {
  if (span == 0 || span > free_from_.size()) return std::nullopt;
  // Tests before decrementing, so the unsigned index runs from size - span down to 0 without
  // wrapping; the check above keeps the subtraction from wrapping.
  for (std::size_t first = free_from_.size() - span + 1; first-- > 0;) {
    if (!free(first, span, start)) continue;
    occupy(first, span, start);
    return first;
  }
  return std::nullopt;
}

}  // namespace velmo::danmaku
