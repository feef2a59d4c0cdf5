/*
 * Checks how pasted text is split into normalised links, each with a list kind where it names a
 * list, and pieces that were not understood. Links keep the order of their first appearance, and
 * both results are capped so that a huge paste stays manageable.
 */
#include "engine/pasted_links.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

const std::string kWatch = "https://www.bilibili.com/video/";
const std::string kCollection = "https://space.bilibili.com/4000001/channel/collectiondetail?sid=5001";

TEST(PastedLinks, OneALineOrSeveralOnALineInOrderEachOnce) {
  const std::string text =
      "BV1oNe4y1P7a\r\n"
      "  https://space.bilibili.com/4000001/lists/5001?type=season\tav170001 \n"
      "\n" +
      kWatch + "BV1oNe4y1P7a　" + kCollection + " 'BV1tHr4e3P7a'\n" + "https://space.bilibili.com/4000001/upload/video";
  // Seven pieces give five links: the bare id and its full link are one video, and both spellings
  // of collection 5001 are one list. The full-width blank separates pieces too, and quotes are
  // stripped.
  EXPECT_EQ(split_links(text), (PastedLinks{{{kWatch + "BV1oNe4y1P7a", std::nullopt},
                                             {kCollection, ListKind::collection},
                                             {kWatch + "av170001", std::nullopt},
                                             {kWatch + "BV1tHr4e3P7a", std::nullopt},
                                             {"https://space.bilibili.com/4000001/video", ListKind::uploads}},
                                            {}}));
}

TEST(PastedLinks, UnknownPiecesAreReportedApart) {
  const PastedLinks pasted =
      split_links("--exec=rm BV1oNe4y1P7a 看看这个 -o\x01x BV123 https://example.com/v ftp://x BV1oNe4y1P7a\x7f");
  // The id followed by the byte 0x7f is not trimmed into a valid one; it goes to the unknown
  // pieces whole.
  EXPECT_EQ(pasted.links, (std::vector<PastedLink>{{kWatch + "BV1oNe4y1P7a", std::nullopt},
                                                   {"https://example.com/v", std::nullopt}}));
  EXPECT_EQ(pasted.unknown,
            (std::vector<std::string>{"--exec=rm", "看看这个", "-o\x01x", "BV123", "ftp://x", "BV1oNe4y1P7a\x7f"}));
}

TEST(PastedLinks, HugeInputStaysBounded) {
  std::string text;
  for (std::size_t n = 0; n < kMaxPastedLinks + 100; ++n) text += "av" + std::to_string(n + 1) + " x" + "\n";
  text += std::string(1 << 20, 'y');
  const PastedLinks pasted = split_links(text);
  EXPECT_EQ(pasted.links.size(), kMaxPastedLinks);
  // The first links are the ones kept: the last is the av number equal to the cap, and the 100
  // after it are dropped.
  EXPECT_EQ(pasted.links.back().link, kWatch + "av" + std::to_string(kMaxPastedLinks));
  EXPECT_EQ(pasted.unknown.size(), kMaxReportedUnknown);

  const PastedLinks one_long = split_links(std::string(1 << 20, 'z'));
  ASSERT_EQ(one_long.unknown.size(), 1U);
  // A piece of 1048576 characters is reported by 100 of them.
  EXPECT_EQ(one_long.unknown[0].size(), 100U);
}

TEST(PastedLinks, BlanksOnlyGiveNothing) { EXPECT_EQ(split_links(" \t\r\n　 "), PastedLinks{}); }

}  // namespace
}  // namespace velmo
