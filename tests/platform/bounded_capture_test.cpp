/*
 * Checks which bytes a BoundedCapture gives back: everything while the input fits the head,
 * otherwise the first and last bytes, joined without a marker.
 */
#include "platform/bounded_capture.hpp"

#include <gtest/gtest.h>

namespace velmo::platform {
namespace {

TEST(BoundedCapture, KeepsEverythingWithinTheHead) {
  BoundedCapture capture(10, 4);
  capture.append("abc");
  capture.append("defghij");
  EXPECT_EQ(capture.take(), "abcdefghij");
}

TEST(BoundedCapture, KeepsHeadAndTailOfARunawayStream) {
  BoundedCapture capture(4, 3);
  for (char c = 'a'; c <= 'z'; ++c) capture.append(std::string(1, c));
  EXPECT_EQ(capture.take(), "abcdxyz");
  // One oversized append must be cut like many small ones.
  BoundedCapture big(4, 3);
  big.append("0123456789");
  EXPECT_EQ(big.take(), "0123789");
}

}  // namespace
}  // namespace velmo::platform
