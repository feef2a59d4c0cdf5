#pragma once
// Turns what the user typed into a watch-page link. Pure; safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// Host of the video site's watch pages.
inline constexpr std::string_view kWatchPageHost = "www.bilibili.com";

// The link for `input`: an http(s) link as typed, or the watch-page link of a
// "BV…" or "av…" identifier; nothing when the input is neither.
std::optional<std::string> resolve_link(std::string_view input);

}  // namespace velmo
