#pragma once
// Which horizontal lane a comment goes into so that no two comments on screen
// overlap. Times are whole centiseconds (what an ASS file holds), lengths pixels of
// the play resolution; comments are offered in the order of their start times.
// A comment never gets a lane it would overlap in; with none free it gets none.
// Each object is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmo::danmaku {

// Comments crossing the screen from right to left in `duration`: the left edge enters
// at x = screen_width and the right edge leaves at x = 0, so a wider comment moves faster.
class ScrollLanes {
 public:
  // `gap`: the least room between two comments of one lane, below screen_width.
  ScrollLanes(std::size_t count, double screen_width, std::int64_t duration, double gap);

  // Takes `span` adjacent lanes, the first one as near the top as can be, for a comment
  // `width` wide entering at `start`: in each of them the comment before has moved
  // `gap` clear of the right edge by then, and the new comment comes no nearer than
  // `gap` to it before it has left. Answers the first lane taken.
  std::optional<std::size_t> take(std::int64_t start, double width, std::size_t span);

 private:
  struct Occupant {
    std::int64_t start = 0;
    double width = 0;
    bool present = false;
  };
  bool clear_of(const Occupant& before, std::int64_t start, double width) const;

  std::vector<Occupant> lanes_;
  double screen_width_;
  std::int64_t duration_;
  double gap_;
};

// Comments standing still for `duration`, counted from the top lane (0) down. A lane
// is free again once its comment's time is over. Top comments fill lanes from the top,
// bottom comments from the bottom, on the same lanes, so the two never overlap.
class FixedLanes {
 public:
  FixedLanes(std::size_t count, std::int64_t duration);

  // Answer the top-most lane of the `span` adjacent lanes taken.
  std::optional<std::size_t> take_from_top(std::int64_t start, std::size_t span);
  std::optional<std::size_t> take_from_bottom(std::int64_t start, std::size_t span);

 private:
  bool free(std::size_t first, std::size_t span, std::int64_t start) const;
  void occupy(std::size_t first, std::size_t span, std::int64_t start);

  std::vector<std::int64_t> free_from_;
  std::int64_t duration_;
};

}  // namespace velmo::danmaku
