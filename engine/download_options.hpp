#pragma once
// The user's standing choices for every download: the video quality and where
// yt-dlp finds the login cookies. Pure; safe on any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "danmaku/ass_writer.hpp"

namespace velmo {

enum class Quality { compat, best, up_to_1080, up_to_720, up_to_480 };

// How a quality is written in the settings file, and its yt-dlp format choice.
struct QualityChoice {
  Quality quality;
  std::string_view key;
  std::string_view format;            // a format expression for "-f"
  std::string_view merge_containers;  // the value for "--merge-output-format"
};

// Every quality, the default first.
std::span<const QualityChoice> quality_choices();
const QualityChoice& quality_choice(Quality quality);
std::optional<Quality> quality_from_key(std::string_view key);

// account: the session Velmo itself keeps after a QR code login; the settings name
// only the mode, and whoever starts a download fills in the session file's path.
enum class CookieMode { none, browser, file, account };

struct CookieSource {
  CookieMode mode = CookieMode::none;
  std::string browser;  // one of cookie_browsers(), used in browser mode
  std::string profile;  // empty for the browser's default profile
  std::string file;     // an absolute path to a Netscape cookies file, used in file and account mode

  bool operator==(const CookieSource&) const = default;
};

// The browsers, spelt as yt-dlp names them.
std::span<const std::string_view> cookie_browsers();

// Whether yt-dlp would read `profile` as exactly that profile: it splits the browser
// value at "::" (a container) and trims blanks around ":", and expands "$NAME" and a
// leading "~" in it, so texts that it would re-read are refused, as are control characters.
bool is_literal_profile(std::string_view profile);
// Whether yt-dlp would open exactly this file: an absolute path without "$" (which it
// would expand as a variable) and without control characters.
bool is_literal_cookie_file(std::string_view path);
// Whether a command line can carry this source unchanged.
bool is_usable(const CookieSource& cookies);

// What a video download also keeps beside (or in) the video; all off by default,
// which leaves the command lines as they were.
enum class ExtraPlacement { off, file, embed };

// The range a setting may take, both ends included.
struct SettingRange {
  double low;
  double high;

  bool holds(double value) const { return value >= low && value <= high; }
};

// How long a scrolling comment stays on screen, in seconds, and how opaque it is drawn.
inline constexpr double kDefaultDanmakuSeconds = danmaku::kDefaultScrollSeconds;
inline constexpr SettingRange kDanmakuSecondsRange{3, 20};
inline constexpr double kDefaultDanmakuOpacity = danmaku::kDefaultOpacity;
inline constexpr SettingRange kDanmakuOpacityRange{0.1, 1};

struct DownloadExtras {
  bool danmaku = false;                             // the danmaku as <name>.danmaku.ass beside the video
  bool keep_danmaku_xml = false;                    // and the site's XML as <name>.danmaku.xml
  double danmaku_seconds = kDefaultDanmakuSeconds;  // within kDanmakuSecondsRange
  double danmaku_opacity = kDefaultDanmakuOpacity;  // within kDanmakuOpacityRange
  ExtraPlacement subtitles = ExtraPlacement::off;   // the site's CC subtitles as SRT
  ExtraPlacement cover = ExtraPlacement::off;       // the cover as JPEG

  bool operator==(const DownloadExtras&) const = default;
};

struct DownloadOptions {
  DownloadOptions() = default;
  // A constructor rather than an aggregate, so that the older two-value form stays complete.
  DownloadOptions(Quality chosen_quality, CookieSource cookie_source, std::string proxy_address = {})
      : quality(chosen_quality), cookies(std::move(cookie_source)), proxy(std::move(proxy_address)) {}

  Quality quality = Quality::compat;
  CookieSource cookies;
  std::string proxy;  // empty, or a proxy platform::is_usable_proxy takes, handed to yt-dlp as --proxy
  DownloadExtras extras;

  bool operator==(const DownloadOptions&) const = default;
};

}  // namespace velmo
