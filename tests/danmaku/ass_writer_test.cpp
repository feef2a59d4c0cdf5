/*
 * Feeds small hand-made comment lists to write_ass and checks the ASS text and counts it returns.
 * The checks go through two readers: style_fields splits the Style line into its comma-separated
 * fields, and written_events parses the Dialogue lines back into times, positions, tags and text.
 * Expected pixels rest on a script 1920x1080 by default and on font sizes that scale with its
 * height over 720. Most tests pin exact values for one option or comment, while the full-screen
 * test builds a long pseudo-random list and checks a geometric rule on whatever was kept.
 */
#include "danmaku/ass_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "danmaku/written_events.hpp"

namespace velmo::danmaku {
namespace {

using testing::written_events;
using testing::WrittenEvent;

// The default colour is white, which is also the style's colour, so a comment built without a
// colour gets no colour tag.
Comment comment(double seconds, CommentKind kind, std::string text, int size = kNormalSize,
                std::uint32_t rgb = 0xFFFFFF) {
  return Comment{seconds, kind, size, rgb, std::move(text)};
}

// Starts with no broken comments and an intact document, so a broken count in a result comes from
// the writer unless a test sets one in the list first.
DanmakuList list_of(std::vector<Comment> comments) { return DanmakuList{std::move(comments), 0, false}; }

// Searching for the line break together with `start` keeps a match in the middle of a line from
// counting; it also means the very first line is never found. Without a line break at the end,
// substr clamps the length to the rest of the text.
std::string line_starting(const std::string& ass, std::string_view start) {
  const std::size_t at = ass.find("\n" + std::string(start));
  if (at == std::string::npos) return {};
  return ass.substr(at + 1, ass.find('\n', at + 1) - at - 1);
}

std::vector<std::string> style_fields(const std::string& ass) {
  const std::string line = line_starting(ass, "Style: ");
  std::vector<std::string> fields;
  // "Style: " is 7 characters long. The min keeps substr from throwing when no such line was
  // found; the result is then a single empty field, and the callers' check for 23 fields fails
  // cleanly.
  std::string_view rest = std::string_view(line).substr(std::min<std::size_t>(line.size(), 7));
  for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos; rest.remove_prefix(comma + 1)) {
    fields.emplace_back(rest.substr(0, comma));
  }
  // The last field has no comma after it, so the loop leaves it in `rest`.
  fields.emplace_back(rest);
  return fields;
}

TEST(AssWriter, WritesThePlayResolutionAndTheStyle) {
  AssOptions options;
  options.play_width = 1280;
  options.play_height = 720;
  options.font_name = "Noto Sans CJK SC";
  // An empty list still yields a whole header and style, only without events.
  const auto result = write_ass(list_of({}), options);
  EXPECT_TRUE(result.text.starts_with("[Script Info]\n"));
  EXPECT_NE(result.text.find("\nPlayResX: 1280\nPlayResY: 720\n"), std::string::npos);
  const auto fields = style_fields(result.text);
  // Stops the test before the indexes below could run past the end of a shorter line.
  ASSERT_EQ(fields.size(), 23u);
  EXPECT_EQ(fields[1], "Noto Sans CJK SC");
  // The normal size at a height of 720: 25 * 720 / 720.
  EXPECT_EQ(fields[2], "25");
  EXPECT_EQ(result.counts.written, 0u);
  EXPECT_TRUE(written_events(result.text).empty());
}

TEST(AssWriter, OpacityGoesIntoTheAlphaByteOfTheStyleColours) {
  // ASS alpha runs the other way from opacity: 00 is opaque and FF invisible. So 0.8 becomes 0.2 *
  // 255 = 51 = 0x33, and 0.5 becomes 127.5, rounded up to 0x80. Values below 0, above 1 or NaN
  // give the same byte as 0.8.
  const std::pair<double, std::string_view> cases[] = {
      {1, "00"}, {0, "FF"}, {0.8, "33"}, {0.5, "80"}, {-0.1, "33"}, {1.5, "33"}, {NAN, "33"},
  };
  for (const auto& [opacity, alpha] : cases) {
    AssOptions options;
    options.opacity = opacity;
    const auto fields = style_fields(write_ass(list_of({}), options).text);
    ASSERT_EQ(fields.size(), 23u);
    // Fields 3 and 5 are the fill and the outline colour, white and black; the alpha byte stands
    // before the colour bytes in both.
    EXPECT_EQ(fields[3], "&H" + std::string(alpha) + "FFFFFF") << opacity;
    EXPECT_EQ(fields[5], "&H" + std::string(alpha) + "000000") << opacity;
  }
}

TEST(AssWriter, OptionsOutOfRangeFallBackToTheDefaults) {
  AssOptions options;
  options.play_width = 0;
  options.play_height = -5;
  options.scroll_seconds = NAN;
  options.fixed_seconds = 0;
  // A comma would shift the style's later fields, and a line break would let the rest of the name
  // stand as a Dialogue line of its own. The comma is dropped and the break becomes a space.
  options.font_name = "Evil,Font\nDialogue: 0";
  const auto result =
      write_ass(list_of({comment(1, CommentKind::scroll, "s"), comment(1, CommentKind::top, "t")}), options);
  EXPECT_NE(result.text.find("\nPlayResX: 1920\nPlayResY: 1080\n"), std::string::npos);
  const auto fields = style_fields(result.text);
  ASSERT_EQ(fields.size(), 23u);
  EXPECT_EQ(fields[1], "EvilFont Dialogue: 0");
  const auto events = written_events(result.text);
  // A line break let through from the font name would show up here as a third event.
  ASSERT_EQ(events.size(), 2u);
  // In centiseconds: 8 s for scrolling comments and 4 s for fixed ones.
  EXPECT_EQ(events[0].end - events[0].start, 800);
  EXPECT_EQ(events[1].end - events[1].start, 400);
}

TEST(AssWriter, EachKindIsPlacedOrCountedAsUnsupported) {
  const auto result = write_ass(list_of({
      comment(1, CommentKind::scroll, "scroll"),
      comment(1, CommentKind::reverse, "reverse"),
      comment(1, CommentKind::top, "top"),
      comment(1, CommentKind::bottom, "bottom"),
      comment(1, CommentKind::positioned, "positioned"),
      comment(1, CommentKind::code, "code"),
      comment(1, CommentKind::bas, "bas"),
      comment(1, CommentKind::unknown, "unknown"),
  }));
  // The first four kinds are written and the last four only counted; a reverse comment is written
  // as a scrolling one.
  EXPECT_EQ(result.counts.written, 4u);
  EXPECT_EQ(result.counts.unsupported, 4u);
  const auto events = written_events(result.text);
  ASSERT_EQ(events.size(), 4u);
  // 1080 lines: a normal comment's font is 38 px, its lane 42 px, 25 lanes in all.
  for (int i : {0, 1}) {
    // Both start at the right edge and end left of x = 0, so the reverse one moves the same way as
    // the scroll one. They enter together and so need separate lanes, at y 0 and 42.
    EXPECT_EQ(events[i].x, 1920) << events[i].text;
    ASSERT_TRUE(events[i].end_x) << events[i].text;
    EXPECT_LT(*events[i].end_x, -100) << events[i].text;
    EXPECT_EQ(events[i].end - events[i].start, 800);
  }
  EXPECT_EQ(events[0].y, 0);
  EXPECT_EQ(events[1].y, 42);
  EXPECT_EQ(events[2].text, "top");
  // Back at y 0 although a scrolling comment is there too: fixed comments have lanes of their own.
  EXPECT_EQ(events[2].y, 0);
  EXPECT_EQ(events[3].text, "bottom");
  // The bottom comment takes the last of the 25 lanes, index 24, so y is 1008.
  EXPECT_EQ(events[3].y, 24 * 42);
  for (int i : {2, 3}) {
    EXPECT_EQ(events[i].x, 960);
    EXPECT_FALSE(events[i].end_x);
    // \an8 anchors a comment at its top centre, so x is the middle of the screen and y the upper
    // edge, for bottom comments as well.
    EXPECT_NE(events[i].tags.find("\\an8"), std::string::npos);
    EXPECT_EQ(events[i].end - events[i].start, 400);
  }
}

TEST(AssWriter, ColoursAreWrittenBlueGreenRed) {
  const std::pair<std::uint32_t, std::string_view> cases[] = {
      {0xABCDEF, "\\c&HEFCDAB&"},
      {0xFF0000, "\\c&H0000FF&"},
      {0x00FF00, "\\c&H00FF00&"},
      // Dark text gets a light outline.
      {0x0000FF, "\\c&HFF0000&\\3c&HFFFFFF&"},
      {0x123456, "\\c&H563412&\\3c&HFFFFFF&"},
      {0x000000, "\\c&H000000&\\3c&HFFFFFF&"},
  };
  for (const auto& [rgb, tags] : cases) {
    const auto events = written_events(write_ass(list_of({comment(0, CommentKind::scroll, "c", 25, rgb)})).text);
    ASSERT_EQ(events.size(), 1u);
    // Only the end of the block is compared, because the position tags come before the colours.
    EXPECT_TRUE(events[0].tags.ends_with(tags)) << events[0].tags;
  }
  const auto white = written_events(write_ass(list_of({comment(0, CommentKind::scroll, "c")})).text);
  ASSERT_EQ(white.size(), 1u);
  // White is what the style already says, so neither a colour nor an outline tag is needed.
  EXPECT_EQ(white[0].tags.find("\\c"), std::string::npos);
  EXPECT_EQ(white[0].tags.find("\\3c"), std::string::npos);
}

TEST(AssWriter, FontSizeFollowsThePlayHeight) {
  struct Case {
    int height;
    int size;
    int font;
  };
  // The font is size * height / 720, so 18 at 1080 gives 27 and 36 at 360 gives 18. No case uses
  // the normal size, whose font is the style's and gets no \fs tag to read back.
  const Case cases[] = {{1080, 18, 27}, {1080, 36, 54}, {720, 18, 18}, {360, 36, 18}, {2160, 18, 54}};
  for (const Case& c : cases) {
    AssOptions options;
    options.play_height = c.height;
    const auto result = write_ass(list_of({comment(0, CommentKind::top, "x", c.size)}), options);
    const auto events = written_events(result.text);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].font) << c.height << " " << c.size;
    EXPECT_EQ(*events[0].font, c.font) << c.height << " " << c.size;
  }
}

TEST(AssWriter, CommentsAreWrittenInTheOrderOfTheirTimes) {
  // The two comments at 1 s must keep their order in the list, so the sort has to be stable. 0.004
  // s is less than half a centisecond and is written as 0.
  const auto result = write_ass(list_of({
      comment(3, CommentKind::top, "third"),
      comment(1, CommentKind::scroll, "first a"),
      comment(2, CommentKind::bottom, "second"),
      comment(1, CommentKind::top, "first b"),
      comment(0.004, CommentKind::scroll, "zero"),
  }));
  std::vector<std::string> texts;
  std::vector<std::int64_t> starts;
  for (const auto& event : written_events(result.text)) {
    texts.push_back(event.text);
    starts.push_back(event.start);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"zero", "first a", "first b", "second", "third"}));
  EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 100, 100, 200, 300}));
}

TEST(AssWriter, TopAndBottomLanesAreFreeAgainOnceTheirTimeIsOver) {
  // Fixed comments last 400 cs. At 399 \"a\" is still shown, so \"b\" goes one lane down to y 42;
  // at 400 the time of \"a\" is over and \"c\" gets lane 0 again. \"e\" reuses the bottom lane of
  // \"d\" in the same way.
  const auto result = write_ass(list_of({
      comment(0, CommentKind::top, "a"),
      comment(3.99, CommentKind::top, "b"),
      comment(4, CommentKind::top, "c"),
      comment(0, CommentKind::bottom, "d"),
      comment(4, CommentKind::bottom, "e"),
  }));
  std::vector<std::pair<std::string, int>> placed;
  for (const auto& event : written_events(result.text)) placed.emplace_back(event.text, event.y);
  EXPECT_EQ(placed,
            (std::vector<std::pair<std::string, int>>{{"a", 0}, {"d", 1008}, {"b", 42}, {"c", 0}, {"e", 1008}}));
}

TEST(AssWriter, HostileTextIsShownLiterallyOnOneLine) {
  const std::string_view hostile[] = {
      "{\\fs200\\pos(0,0)}big",
      "}{\\b1}",
      "{",
      "a\\Nb\\nc\\hd\\",
      "line\nbreak\rhere\r\n",
      "{\\p1}m 0 0 l 100 0 100 100{\\p0}",
      "\\{\\}",
  };
  std::vector<Comment> comments;
  // All are shown at once, but seven lanes of the 25 are enough, so none is dropped for want of
  // room.
  for (std::string_view text : hostile) comments.push_back(comment(0, CommentKind::top, std::string(text)));
  const auto result = write_ass(list_of(comments));
  ASSERT_EQ(result.counts.written, std::size(hostile));
  const auto events = written_events(result.text);
  ASSERT_EQ(events.size(), std::size(hostile));
  for (const auto& event : events) {
    // Braces and backslashes must be gone from the text, since a renderer would read them as
    // override blocks and escapes; they are replaced by full-width look-alikes.
    EXPECT_EQ(event.text.find_first_of("{}\\\n\r"), std::string::npos) << event.text;
    EXPECT_EQ(event.tags.find('{'), std::string::npos) << event.tags;
  }
  EXPECT_EQ(events[0].text, "｛＼fs200＼pos(0,0)｝big");
  EXPECT_EQ(events[4].text, "line break here");
}

TEST(AssWriter, CommentsOutsideTheirContractAreBroken) {
  DanmakuList list = list_of({
      comment(NAN, CommentKind::scroll, "nan"),
      comment(-1, CommentKind::scroll, "negative"),
      comment(1, CommentKind::scroll, "too big", 999),
      comment(1, CommentKind::scroll, "\n\x01 "),
      comment(1, CommentKind::scroll, "fine"),
  });
  // The writer adds to the count the list brings along: 7 from the list plus NaN, the negative
  // time, the size 999 and the text with nothing left to show make 11.
  list.broken_comments = 7;
  const auto result = write_ass(list);
  EXPECT_EQ(result.counts.written, 1u);
  EXPECT_EQ(result.counts.broken, 11u);
}

// Horizontal edges in script pixels.
struct Extent {
  double left;
  double right;
};

// Where a scrolling event's left and right edges are at `time`, its width being how far
// past x = 0 it moves.
Extent extent_at(const WrittenEvent& event, double time) {
  // Runs from 0 at the start to 1 at the end; the event must have an end_x and last longer than
  // zero.
  const double progress = (time - static_cast<double>(event.start)) / static_cast<double>(event.end - event.start);
  const double left = event.x + (*event.end_x - event.x) * progress;
  // An event going from 640 to -100 is 100 wide; halfway its left edge is at 270 and its right
  // edge at 370.
  return {left, left - *event.end_x};
}

// A busy stretch: far more comments than fit, of every kind, size and length. Whatever
// the writer keeps, no two comments drawn at once share any pixel.
TEST(AssWriter, AFullScreenDropsCommentsRatherThanOverlapThem) {
  std::vector<Comment> comments;
  std::uint32_t state = 12345;
  // A linear congruential generator with a fixed seed, so that a failure can be repeated. The
  // unsigned product wraps by definition, and the shift skips the low bits, which repeat after
  // short periods.
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 8) & 0xFFFF; };
  const CommentKind kinds[] = {CommentKind::scroll,  CommentKind::scroll, CommentKind::scroll,
                               CommentKind::reverse, CommentKind::top,    CommentKind::bottom};
  const int sizes[] = {25, 25, 25, 18, 36};
  for (int i = 0; i < 1500; ++i) {
    std::string text(1 + next() % 30, 'w');
    if (next() % 2) text += "弹幕评论";
    comments.push_back(comment(static_cast<double>(next() % 3000) / 100, kinds[next() % 6], text, sizes[next() % 5]));
  }
  AssOptions options;
  options.play_width = 640;
  options.play_height = 360;
  const auto result = write_ass(list_of(comments), options);
  // Makes sure the screen was really full; with few drops the overlap check below would prove
  // little.
  EXPECT_GT(result.counts.no_room, 100u);
  EXPECT_EQ(result.counts.written + result.counts.no_room, comments.size());

  const auto events = written_events(result.text);
  ASSERT_EQ(events.size(), result.counts.written);
  const int normal_font = 13;  // 25 * 360 / 720, rounded
  for (std::size_t i = 0; i < events.size(); ++i) {
    const WrittenEvent& a = events[i];
    const int a_bottom = a.y + a.font.value_or(normal_font);
    EXPECT_GE(a.y, 0);
    EXPECT_LE(a_bottom, 360);
    // Events come in order of their start, so the first one that starts at or after the end of `a`
    // ends the search.
    for (std::size_t j = i + 1; j < events.size() && events[j].start < a.end; ++j) {
      const WrittenEvent& b = events[j];
      if (a.end_x.has_value() != b.end_x.has_value()) continue;  // scrolling and fixed are separate layers
      const int b_bottom = b.y + b.font.value_or(normal_font);
      // Rows that only touch do not overlap.
      if (b.y >= a_bottom || a.y >= b_bottom) continue;
      // Both events are of the same layer here, so if `a` is fixed, `b` is too, and the pair
      // already shares rows and time. Stopping also keeps extent_at from reading an end_x that is
      // not there.
      ASSERT_TRUE(a.end_x) << "fixed comments overlap: " << a.text << " / " << b.text;
      // b enters later; the distance between a's right edge and b's left edge changes
      // linearly, so it is enough to look at both ends of their common time.
      for (const double time : {static_cast<double>(b.start), static_cast<double>(std::min(a.end, b.end))}) {
        EXPECT_GE(extent_at(b, time).left, extent_at(a, time).right) << a.text << " / " << b.text << " at " << time;
      }
    }
  }
}

TEST(AssWriter, ScrollingCommentsKeepToTheirShareOfTheScreen) {
  // All enter at the same moment, so no lane frees up for a second comment and the number written
  // is the number of lanes.
  const std::vector<Comment> comments(100, comment(0, CommentKind::scroll, "x"));
  AssOptions options;
  options.scroll_share = 0.5;
  const auto result = write_ass(list_of(comments), options);
  // 540 / 42 leaves 12 whole lanes; the last starts at 462 and its 38 px font ends at 500.
  EXPECT_EQ(result.counts.written, 12u);  // 540 px of 42 px lanes
  for (const auto& event : written_events(result.text)) EXPECT_LE(event.y + 38, 540);
}

}  // namespace
}  // namespace velmo::danmaku
