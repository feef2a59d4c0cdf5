#pragma once
// What a short link (https://b23.tv/<code>, https://bili2233.cn/<code>) stands for:
// its redirects followed one at a time, each checked before the next is asked for.
// The policy is pure; the network is the caller's `fetch`. Safe on any thread, and
// blocks for as long as `fetch` does.

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/site_link.hpp"

namespace velmo {

// One answer to a GET that did not follow redirects.
struct ShortLinkHop {
  long status = 0;
  std::string location;  // a redirect's Location, absolute; else empty
};

// One GET of `url` (always https), or the text of why it got no answer.
using ShortLinkFetch = std::function<std::variant<ShortLinkHop, std::string>(const std::string& url)>;

struct ShortLinkRefusal {
  std::string message;  // the text the page shows

  bool operator==(const ShortLinkRefusal&) const = default;
};

// The site link `short_link` leads to, classified (a live room or a page that cannot
// be downloaded included: the caller refuses those with their own message), or why
// it leads nowhere the program goes. At most five redirects are followed, each to
// https (http is upgraded) on one of the site's own hosts; a watch link naming
// part 1, as the app's share redirect does, names the whole video instead.
std::variant<SiteLink, ShortLinkRefusal> resolve_short_link(std::string_view short_link, const ShortLinkFetch& fetch);

}  // namespace velmo
