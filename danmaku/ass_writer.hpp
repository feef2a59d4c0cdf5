#pragma once
// Writes comments as an ASS subtitle file (what libass, mpv, VLC and ffmpeg's
// subtitles filter render) at the play resolution of the video they belong to.
//
// The layout: every comment is positioned explicitly (\move or \pos), so a renderer
// moves none of them. Scrolling comments (modes 1-3, and mode 6, which scrolls left to
// right on the site, rendered as an ordinary right-to-left one so that one lane holds
// one direction) cross the screen in `scroll_seconds`; top and bottom comments stand
// centred for `fixed_seconds`. Each goes into the lanes of lanes.hpp; a comment that
// finds no free lane is dropped, never drawn over another. Modes 7, 8 and 9 need
// the site's player and are dropped.
//
// Sizes: the site's sizes are pixels of a player 720 lines high, so a comment's font
// size is its size times play_height / 720 (25 -> 38 at 1080 lines), rounded. The
// lanes are as high as a normal comment's font plus an eighth of it; a larger comment
// takes as many lanes as its font needs.
//
// Colours: the comment's 0xRRGGBB as ASS's &HBBGGRR&, drawn with the opacity in the
// alpha byte of the style's colours; a dark comment gets a white outline, the others a
// black one.
//
// Pure function, safe on any thread; it never throws short of running out of memory.

#include <cstddef>
#include <string>

#include "danmaku/danmaku_xml.hpp"

namespace velmo::danmaku {

// How long a scrolling comment stays on screen by default, in seconds, and how opaque
// comments are drawn; the program's settings take these as their defaults.
inline constexpr double kDefaultScrollSeconds = 8;
inline constexpr double kDefaultOpacity = 0.8;

// A value outside its range falls back to its default.
struct AssOptions {
  int play_width = 1920;                          // 16 to 16384
  int play_height = 1080;                         // 16 to 16384
  double scroll_seconds = kDefaultScrollSeconds;  // more than 0, at most 60
  double fixed_seconds = 4;                       // more than 0, at most 60
  double opacity = kDefaultOpacity;               // 0 (invisible) to 1 (opaque)
  // Without ',' or control characters (which are dropped); empty means the default.
  std::string font_name = "sans-serif";
  // How much of the height, from the top, scrolling comments may use: more than 0, at most 1.
  double scroll_share = 1;
};

struct AssCounts {
  std::size_t written = 0;
  std::size_t no_room = 0;      // no lane was free when the comment came
  std::size_t unsupported = 0;  // modes 7, 8, 9 and unknown modes
  // The list's broken comments, and those of its comments that break its contract
  // (time or size out of range, no printable text).
  std::size_t broken = 0;
};

struct AssResult {
  std::string text;  // the whole file, UTF-8, lines ending in "\n"
  AssCounts counts;
};

// Comments are written in the order of their times; those of equal time in the
// list's order.
AssResult write_ass(const DanmakuList& list, const AssOptions& options = {});

}  // namespace velmo::danmaku
