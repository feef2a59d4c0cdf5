#include "danmaku/lanes.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velmo::danmaku {
namespace {

// A screen 1000 wide crossed in 8 s with 10 px between comments: a comment 100 wide moves
// 1100 px in 800 cs, so it is 10 px clear of the right edge after 80 cs.
constexpr double kWidth = 1000;
constexpr std::int64_t kDuration = 800;
constexpr double kGap = 10;

TEST(ScrollLanes, SimultaneousCommentsTakeSuccessiveLanes) {
  ScrollLanes lanes(3, kWidth, kDuration, kGap);
  EXPECT_EQ(lanes.take(0, 100, 1), 0u);
  EXPECT_EQ(lanes.take(0, 100, 1), 1u);
  EXPECT_EQ(lanes.take(0, 100, 1), 2u);
  EXPECT_EQ(lanes.take(0, 100, 1), std::nullopt);
}

TEST(ScrollLanes, ALaneIsFreeOnceTheCommentBeforeHasEnteredAndCannotBeCaught) {
  struct Case {
    std::int64_t start;
    double width;
    std::size_t lane;
  };
  const Case cases[] = {
      {79, 100, 1},    // the first one's tail is still entering
      {80, 100, 0},    // as fast as the first, and far enough behind
      {100, 2000, 1},  // far faster: would run into the first one before it has left
      {600, 2000, 0},  // as fast, but late enough to stay behind until it has left
  };
  for (const Case& c : cases) {
    ScrollLanes lanes(2, kWidth, kDuration, kGap);
    ASSERT_EQ(lanes.take(0, 100, 1), 0u);
    EXPECT_EQ(lanes.take(c.start, c.width, 1), c.lane) << c.start << " " << c.width;
  }
}

TEST(ScrollLanes, ATallCommentTakesAdjacentLanes) {
  ScrollLanes lanes(4, kWidth, kDuration, kGap);
  ASSERT_EQ(lanes.take(0, 100, 1), 0u);
  EXPECT_EQ(lanes.take(0, 100, 2), 1u);
  EXPECT_EQ(lanes.take(0, 100, 2), std::nullopt);
  EXPECT_EQ(lanes.take(0, 100, 1), 3u);
  EXPECT_EQ(lanes.take(0, 100, 5), std::nullopt);
}

TEST(FixedLanes, TopStacksDownBottomStacksUpOnTheSameLanes) {
  FixedLanes lanes(4, 400);
  EXPECT_EQ(lanes.take_from_top(0, 1), 0u);
  EXPECT_EQ(lanes.take_from_bottom(0, 1), 3u);
  EXPECT_EQ(lanes.take_from_bottom(0, 2), 1u);
  EXPECT_EQ(lanes.take_from_top(0, 1), std::nullopt);
  EXPECT_EQ(lanes.take_from_bottom(0, 1), std::nullopt);
}

TEST(FixedLanes, ALaneIsFreeAgainWhenItsCommentsTimeIsOver) {
  FixedLanes lanes(2, 400);
  ASSERT_EQ(lanes.take_from_top(100, 1), 0u);
  EXPECT_EQ(lanes.take_from_top(499, 1), 1u);
  EXPECT_EQ(lanes.take_from_top(500, 1), 0u);
  EXPECT_EQ(lanes.take_from_bottom(899, 1), 1u);
  EXPECT_EQ(lanes.take_from_bottom(899, 1), std::nullopt);
  EXPECT_EQ(lanes.take_from_bottom(900, 1), 0u);
}

}  // namespace
}  // namespace velmo::danmaku
