/*
 * Keeps the fixed tables of qualities and cookie browsers, and decides whether a cookie source can
 * go on a yt-dlp command line unchanged. The quality lookups scan one table, whose first entry
 * doubles as the fallback. is_usable picks the check by mode and leaves the text rules to the two
 * literal checks.
 */
#include "engine/download_options.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/path_text.hpp"

namespace velmo {
namespace {

// The caps prefer avc1 with m4a audio, as the compatible choice does, then any codec
// at or below the height, then a single file at or below it. mp4 when the streams
// fit it, else mkv, which takes every codec.
constexpr std::array<QualityChoice, 5> kQualityChoices{{
    {Quality::compat, "compat", "bv*[vcodec^=avc1]+ba[ext=m4a]/bv*[ext=mp4]+ba[ext=m4a]/bv*+ba/b", "mp4"},
    {Quality::best, "best", "bv*+ba/b", "mkv"},
    {Quality::up_to_1080, "1080",
     "bv*[height<=1080][vcodec^=avc1]+ba[ext=m4a]/bv*[height<=1080][vcodec^=avc1]+ba/bv*[height<=1080]+ba/"
     "b[height<=1080]",
     "mp4/mkv"},
    {Quality::up_to_720, "720",
     "bv*[height<=720][vcodec^=avc1]+ba[ext=m4a]/bv*[height<=720][vcodec^=avc1]+ba/bv*[height<=720]+ba/b[height<=720]",
     "mp4/mkv"},
    {Quality::up_to_480, "480",
     "bv*[height<=480][vcodec^=avc1]+ba[ext=m4a]/bv*[height<=480][vcodec^=avc1]+ba/bv*[height<=480]+ba/b[height<=480]",
     "mp4/mkv"},
}};

constexpr std::array<std::string_view, 7> kCookieBrowsers{"firefox", "chrome", "chromium", "edge",
                                                          "brave",   "opera",  "vivaldi"};

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xE4 would be negative and pass for a control
    // character.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::span<const QualityChoice> quality_choices() { return kQualityChoices; }

const QualityChoice& quality_choice(Quality quality) {
  for (const auto& choice : kQualityChoices)
    if (choice.quality == quality) return choice;
  // Reached only by a value outside the enumerators; the reference stays valid because the table
  // is static.
  return kQualityChoices.front();
}

// The key must match exactly: "1080" gives up_to_1080, "1080p" gives nothing.
std::optional<Quality> quality_from_key(std::string_view key) {
  for (const auto& choice : kQualityChoices)
    if (choice.key == key) return choice.quality;
  return std::nullopt;
}

std::span<const std::string_view> cookie_browsers() { return kCookieBrowsers; }

bool is_literal_profile(std::string_view profile) {
  // Must come first, as front() and back() below need at least one character.
  if (profile.empty()) return true;
  // A single colon inside is accepted: "a:b" passes, while "a::b" and ":a" do not.
  return !has_control_character(profile) && profile.find("::") == std::string_view::npos && profile.front() != ':' &&
         profile.front() != '~' && profile.find('$') == std::string_view::npos && !is_blank(profile.front()) &&
         !is_blank(profile.back());
}

bool is_literal_cookie_file(std::string_view path) {
  // An empty path is not absolute, so it is refused here too.
  return platform::path_from_utf8(path).is_absolute() && !has_control_character(path) &&
         path.find('$') == std::string_view::npos;
}

// Only the fields of the chosen mode are looked at; a leftover profile does not matter in file
// mode. In account mode the session file's path must already be filled in.
bool is_usable(const CookieSource& cookies) {
  switch (cookies.mode) {
    case CookieMode::none:
      return true;
    case CookieMode::browser:
      return std::find(kCookieBrowsers.begin(), kCookieBrowsers.end(), cookies.browser) != kCookieBrowsers.end() &&
             is_literal_profile(cookies.profile);
    case CookieMode::file:
    case CookieMode::account:
      return is_literal_cookie_file(cookies.file);
  }
  return false;
}

}  // namespace velmo
