/*
 * Turns a list of comments into the text of an ASS file. write_ass brings the options into range
 * as one Layout, sorts pointers to the comments by time and appends the header. A Writer then
 * takes each comment through the kind check, cleaning, range check and lane choice to a Dialogue
 * line, or stops at the first step that refuses it. Its lanes remember what earlier comments took,
 * so comments must reach it in the order of their start times. Each call of Writer::write raises
 * exactly one of the four counts.
 */
#include "danmaku/ass_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "danmaku/ass_text.hpp"
#include "danmaku/comment_text.hpp"
#include "danmaku/lanes.hpp"
#include "danmaku/text_width.hpp"

namespace velmo::danmaku {

namespace {

constexpr std::string_view kStyleName = "Danmaku";
constexpr int kSitePlayerHeight = 720;
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The options within their ranges, and what follows from them, in pixels and centiseconds.
struct Layout {
  int width = 0;
  int height = 0;
  // At least 1, since ScrollLanes divides by it to get speeds.
  std::int64_t scroll_duration = 0;
  std::int64_t fixed_duration = 0;
  int alpha = 0;
  std::string font_name;
  int normal_font = 0;
  int lane_height = 0;
  int outline = 0;
  // May be 0 when scroll_share covers less than one lane; ScrollLanes::take then answers nothing.
  std::size_t scroll_lanes = 0;
  std::size_t fixed_lanes = 0;
};

int in_range_or(int value, int low, int high, int fallback) { return value >= low && value <= high ? value : fallback; }

double in_range_or(double value, double low, double high, double fallback) {
  return std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

double positive_up_to(double value, double high, double fallback) {
  return std::isfinite(value) && value > 0 && value <= high ? value : fallback;
}

// Needs a finite, bounded argument, as llround has no defined result for NaN or a value too large;
// callers check the range first.
std::int64_t centiseconds(double seconds) { return std::llround(seconds * 100); }

// Multiplies as double so that the half is rounded, not cut off. Size 1 at 16 lines would round to
// 0; the floor of 1 keeps fonts and lane heights above zero.
int font_px(int size, int play_height) {
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(size) * play_height / kSitePlayerHeight)));
}

std::string style_font_name(const std::string& requested) {
  std::string name = clean_comment_text(requested);
  // A comma would end the Fontname field and shift every style field after it. The emptiness test
  // comes after this step, so a name of commas alone also gets the default.
  std::erase(name, ',');
  return name.empty() ? AssOptions{}.font_name : name;
}

Layout layout_of(const AssOptions& options) {
  const AssOptions defaults;
  Layout layout;
  layout.width = in_range_or(options.play_width, 16, 16384, defaults.play_width);
  layout.height = in_range_or(options.play_height, 16, 16384, defaults.play_height);
  // Whole centiseconds, as the file holds them; never shorter than one.
  layout.scroll_duration =
      std::max<std::int64_t>(1, centiseconds(positive_up_to(options.scroll_seconds, 60, defaults.scroll_seconds)));
  layout.fixed_duration =
      std::max<std::int64_t>(1, centiseconds(positive_up_to(options.fixed_seconds, 60, defaults.fixed_seconds)));
  const double opacity = in_range_or(options.opacity, 0.0, 1.0, defaults.opacity);
  // ASS alpha runs the other way from opacity: 0 is opaque, 255 invisible. Opacity 0.8 gives 0.2 *
  // 255 = 51, written as 33 in hex.
  layout.alpha = static_cast<int>(std::lround((1 - opacity) * 255));
  layout.font_name = style_font_name(options.font_name);
  layout.normal_font = font_px(kNormalSize, layout.height);
  layout.lane_height = layout.normal_font + std::max(1, layout.normal_font / 8);
  layout.outline = std::max(1, layout.height / kSitePlayerHeight);
  const double share = positive_up_to(options.scroll_share, 1, defaults.scroll_share);
  // Cut down to whole lanes: at 1080 lines the font is 38 and a lane 38 + 4 = 42 high, so a share
  // of 1 gives 25 lanes and leaves 30 pixels unused at the bottom.
  layout.scroll_lanes = static_cast<std::size_t>(share * layout.height / layout.lane_height);
  layout.fixed_lanes = static_cast<std::size_t>(layout.height / layout.lane_height);
  return layout;
}

void append_number(std::string& out, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_hex(std::string& out, unsigned value, int width) {
  for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

// H:MM:SS.CC
void append_time(std::string& out, std::int64_t centis) {
  auto two = [&out](std::int64_t value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
  };
  // Hours are not padded, the other fields have two digits: 372345 becomes 1:02:03.45.
  append_number(out, centis / 360000);
  out += ':';
  two(centis / 6000 % 60);
  out += ':';
  two(centis / 100 % 60);
  out += '.';
  two(centis % 100);
}

// &HBBGGRR&: ASS keeps a colour's bytes in the reverse of the site's order.
void append_colour(std::string& out, std::uint32_t rgb) {
  out += "&H";
  // Swaps the outer bytes and leaves green in place: 0x112233 is written as 332211.
  append_hex(out, ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF), 6);
  out += '&';
}

// &HAABBGGRR, as a style holds it.
void append_style_colour(std::string& out, int alpha, std::uint32_t rgb) {
  out += "&H";
  append_hex(out, static_cast<unsigned>(alpha), 2);
  append_hex(out, ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF), 6);
}

void append_header(std::string& out, const Layout& layout) {
  out += "[Script Info]\n; Danmaku written by Velmo\nScriptType: v4.00+\nPlayResX: ";
  append_number(out, layout.width);
  out += "\nPlayResY: ";
  append_number(out, layout.height);
  // WrapStyle 2: a comment is one line however long it is.
  out += "\nWrapStyle: 2\nScaledBorderAndShadow: yes\nYCbCr Matrix: None\n\n";
  out +=
      "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
      "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
      "Alignment, MarginL, MarginR, MarginV, Encoding\nStyle: ";
  out += kStyleName;
  out += ',';
  out += layout.font_name;
  out += ',';
  append_number(out, layout.normal_font);
  // In the order of the Format line: primary and secondary white, outline and back black. All
  // carry the alpha, and the \c and \3c overrides of a Dialogue line change only the colour, so
  // the opacity holds for coloured comments too.
  for (std::uint32_t rgb : {0xFFFFFFu, 0xFFFFFFu, 0x000000u, 0x000000u}) {
    out += ',';
    append_style_colour(out, layout.alpha, rgb);
  }
  out += ",0,0,0,0,100,100,0,0,1,";
  append_number(out, layout.outline);
  // No shadow, then alignment 7 (top left), which makes the coordinates of \move the comment's top
  // left corner; standing comments override it with \an8, top centre.
  out += ",0,7,0,0,0,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
}

// The weights add up to 1000, so luma stays within 0 to 255 for a colour up to 0xFFFFFF. Pure blue
// gives 29 and is dark, pure red gives 76 and is not.
bool is_dark(std::uint32_t rgb) {
  const std::uint32_t luma = (299 * (rgb >> 16) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF)) / 1000;
  return luma < 64;
}

struct Placed {
  std::int64_t start = 0;
  std::int64_t duration = 0;
  // The left edge of a scrolling comment, the centre of a standing one.
  int x = 0;
  int y = 0;
  std::optional<int> end_x;  // scrolling to this x, else standing at x
};

void append_dialogue(std::string& out, const Placed& placed, const Comment& comment, int font, const Layout& layout,
                     std::string_view text) {
  out += "Dialogue: 0,";
  append_time(out, placed.start);
  out += ',';
  append_time(out, placed.start + placed.duration);
  out += ',';
  out += kStyleName;
  out += ",,0,0,0,,{";
  // Without times of its own, \move spans the whole event, which gives the constant speed
  // ScrollLanes reckons with.
  if (placed.end_x) {
    out += "\\move(";
    append_number(out, placed.x);
    out += ',';
    append_number(out, placed.y);
    out += ',';
    append_number(out, *placed.end_x);
    out += ',';
    append_number(out, placed.y);
    out += ')';
  } else {
    out += "\\an8\\pos(";
    append_number(out, placed.x);
    out += ',';
    append_number(out, placed.y);
    out += ')';
  }
  if (font != layout.normal_font) {
    out += "\\fs";
    append_number(out, font);
  }
  if (comment.rgb != 0xFFFFFF) {
    out += "\\c";
    append_colour(out, comment.rgb);
  }
  if (is_dark(comment.rgb)) out += "\\3c&HFFFFFF&";
  out += '}';
  out += text;
  out += '\n';
}

// Has to hold before centiseconds, font_px and is_dark use the comment, as their results rely on
// these ranges.
bool keeps_contract(const Comment& comment) {
  return std::isfinite(comment.seconds) && comment.seconds >= 0 && comment.seconds <= kMaxSeconds &&
         comment.size >= 1 && comment.size <= kMaxSize && comment.rgb <= 0xFFFFFF;
}

class Writer {
 public:
  explicit Writer(const Layout& layout)
      : layout_(layout),
        scroll_(layout.scroll_lanes, layout.width, layout.scroll_duration, layout.normal_font / 2.0),
        fixed_(layout.fixed_lanes, layout.fixed_duration) {}

  // The lane is taken last, after every other reason to drop the comment, so a dropped one never
  // blocks a lane. The kind is tested first: a comment of an unsupported kind counts as such even
  // when its text is empty.
  void write(const Comment& comment, AssResult& result) {
    const CommentKind kind = comment.kind;
    const bool scrolls = kind == CommentKind::scroll || kind == CommentKind::reverse;
    if (!scrolls && kind != CommentKind::top && kind != CommentKind::bottom) {
      ++result.counts.unsupported;
      return;
    }
    const std::string text = clean_comment_text(comment.text);
    if (text.empty() || !keeps_contract(comment)) {
      ++result.counts.broken;
      return;
    }
    const int font = font_px(comment.size, layout_.height);
    // Rounded up to whole lanes: at 1080 lines size 36 gives a font of 54, and (54 + 41) / 42 = 2
    // lanes.
    const auto span = static_cast<std::size_t>((font + layout_.lane_height - 1) / layout_.lane_height);
    Placed placed;
    placed.start = centiseconds(comment.seconds);
    std::optional<std::size_t> lane;
    if (scrolls) {
      const int width = estimated_width(text, font) + 2 * layout_.outline;
      lane = scroll_.take(placed.start, width, span);
      placed.duration = layout_.scroll_duration;
      // Starts with the left edge at the right border and ends with the right edge at x = 0, the
      // same path ScrollLanes assumes; changing one without the other would let comments collide.
      placed.x = layout_.width;
      placed.end_x = -width;
    } else {
      lane = kind == CommentKind::top ? fixed_.take_from_top(placed.start, span)
                                      : fixed_.take_from_bottom(placed.start, span);
      placed.duration = layout_.fixed_duration;
      placed.x = layout_.width / 2;
    }
    if (!lane) {
      ++result.counts.no_room;
      return;
    }
    placed.y = static_cast<int>(*lane) * layout_.lane_height;
    append_dialogue(result.text, placed, comment, font, layout_, ass_literal(text));
    ++result.counts.written;
  }

 private:
  // Held by reference, so the Layout must outlive the Writer.
  const Layout& layout_;
  // The two lane sets share no state: scrolling comments are spaced among themselves, and standing
  // ones likewise.
  ScrollLanes scroll_;
  FixedLanes fixed_;
};

}  // namespace

AssResult write_ass(const DanmakuList& list, const AssOptions& options) {
  const Layout layout = layout_of(options);
  std::vector<const Comment*> order;
  order.reserve(list.comments.size());
  for (const Comment& comment : list.comments) order.push_back(&comment);
  // NaN times would break the ordering; such comments are dropped as broken anyway.
  auto time_of = [](const Comment* comment) { return std::isfinite(comment->seconds) ? comment->seconds : 0.0; };
  // Sorts by unrounded seconds; rounding to centiseconds keeps that order, so the start times
  // given to the lanes never go down.
  std::stable_sort(order.begin(), order.end(),
                   [&](const Comment* a, const Comment* b) { return time_of(a) < time_of(b); });

  AssResult result;
  result.counts.broken = list.broken_comments;
  result.text.reserve(1024 + list.comments.size() * 120);
  append_header(result.text, layout);
  Writer writer(layout);
  for (const Comment* comment : order) writer.write(*comment, result);
  return result;
}

}  // namespace velmo::danmaku
