/*
 * Checks hexadecimal encoding and decoding over all 256 byte values, and that malformed text
 * yields nullopt.
 */
#include "text/hex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

TEST(Hex, EveryByteRoundTripsInBothCases) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  std::string lower = encode_hex(bytes);
  std::string upper = encode_hex(bytes, HexLetters::upper);
  EXPECT_EQ(lower.substr(0, 8), "00010203");
  EXPECT_EQ(lower.substr(lower.size() - 8), "fcfdfeff");
  EXPECT_EQ(upper.substr(upper.size() - 8), "FCFDFEFF");
  EXPECT_EQ(decode_hex(lower), bytes);
  EXPECT_EQ(decode_hex(upper), bytes);
  EXPECT_EQ(decode_hex("aBcD"), "\xab\xcd");
  EXPECT_EQ(decode_hex(""), "");
}

TEST(Hex, RefusesAnythingButPairsOfDigits) {
  // "/", ":", "@" and "`" sit right beside the ranges of digits and letters, where an off-by-one
  // check would let them in. The explicit length keeps the two NULs; a plain literal would become
  // an empty text, which decodes.
  const std::string_view refused[] = {
      "a", "abc", "0g", "g0", "ab ", " ab", "0x12", "12\n", "@0", "`0", "/0", ":0", std::string_view("\0\0", 2)};
  for (std::string_view text : refused) EXPECT_EQ(decode_hex(text), std::nullopt) << text;
}

}  // namespace
}  // namespace velmo
