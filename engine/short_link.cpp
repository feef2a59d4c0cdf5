/*
 * Follows a short link hop by hop until it reaches a page of the site, then classifies that page.
 * resolve_short_link turns each address into a Place, checks its host against the allowed ones,
 * and calls the caller's fetch only while the host is a short-link one. The next address comes
 * from the answer's location and passes the same check before anything is requested from it. No
 * state outlives a call.
 */
#include "engine/short_link.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace velmo {
namespace {

constexpr int kMostRedirects = 5;

constexpr std::array<std::string_view, 9> kRedirectHosts = {
    "bilibili.com",   "www.bilibili.com",    "m.bilibili.com", "space.bilibili.com", "live.bilibili.com",
    "t.bilibili.com", "player.bilibili.com", "b23.tv",         "bili2233.cn"};

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool is_short_host(std::string_view host) { return host == "b23.tv" || host == "bili2233.cn"; }

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A link as the resolution goes on with it: https, and the part between the scheme and
// the path lowercased as the host it names (with a user or a port it names none of the site's).
struct Place {
  std::string url;
  std::string host;
};

Place place_of(std::string_view link) {
  const auto scheme_end = link.find("://");
  std::string scheme = scheme_end == std::string_view::npos ? "https" : ascii_lower(link.substr(0, scheme_end));
  const std::string_view rest = scheme_end == std::string_view::npos ? link : link.substr(scheme_end + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (scheme == "http") scheme = "https";
  const std::string host = ascii_lower(authority);
  // Another scheme (the app's own, say) names no host the program reaches.
  if (scheme != "https") return Place{std::string(link), std::string(link)};
  return Place{scheme + "://" + std::string(rest), host};
}

bool may_redirect_to(std::string_view host) {
  return std::find(kRedirectHosts.begin(), kRedirectHosts.end(), host) != kRedirectHosts.end();
}

// The watch link without "p=1": a link to part 1 would offer only that part.
std::string without_first_part(const std::string& link) {
  const auto query_start = link.find('?');
  if (query_start == std::string::npos) return link;
  const auto fragment_start = link.find('#', query_start);
  const std::string query = link.substr(query_start + 1, fragment_start - query_start - 1);
  std::string kept;
  // Whole fields are compared, so "p=1&t=30" becomes "t=30" while "p=10" stays. The last field
  // ends at the query's size, which puts start one past it and ends the loop.
  for (std::size_t start = 0; start <= query.size();) {
    const auto end = std::min(query.find('&', start), query.size());
    const std::string field = query.substr(start, end - start);
    if (!field.empty() && field != "p=1") kept += (kept.empty() ? "" : "&") + field;
    start = end + 1;
  }
  const std::string fragment = fragment_start == std::string::npos ? "" : link.substr(fragment_start);
  return link.substr(0, query_start) + (kept.empty() ? "" : "?" + kept) + fragment;
}

ShortLinkRefusal off_site(std::string_view host) { return {"短链接指向站外地址，已拒绝：" + std::string(host)}; }

std::variant<SiteLink, ShortLinkRefusal> target_of(const Place& place) {
  std::optional<SiteLink> site = classify_link(place.url);
  if (!site || site->kind == LinkKind::short_link) return off_site(place.host);
  // Only a video link loses its part number; links of other kinds keep their query as
  // classify_link gave it.
  if (site->kind == LinkKind::video) site->link = without_first_part(site->link);
  return *std::move(site);
}

}  // namespace

std::variant<SiteLink, ShortLinkRefusal> resolve_short_link(std::string_view short_link, const ShortLinkFetch& fetch) {
  Place place = place_of(short_link);
  for (int redirects = 0;;) {
    // This check comes before the fetch and is repeated for every new address, so no request goes
    // to a host outside the list.
    if (!may_redirect_to(place.host)) return off_site(place.host);
    if (!is_short_host(place.host)) return target_of(place);
    auto answer = fetch(place.url);
    if (const auto* error = std::get_if<std::string>(&answer)) return ShortLinkRefusal{"无法打开短链接：" + *error};
    const auto& hop = std::get<ShortLinkHop>(answer);
    if (!is_redirect(hop.status) || hop.location.empty()) return ShortLinkRefusal{"短链接无效或已过期"};
    // Five redirects pass and the sixth is refused, so fetch runs at most six times.
    if (++redirects > kMostRedirects) return ShortLinkRefusal{"短链接跳转次数过多，已停止"};
    place = place_of(hop.location);
  }
}

}  // namespace velmo
