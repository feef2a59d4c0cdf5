#include "engine/list_listing.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/identifier.hpp"

namespace velmo {
namespace {

constexpr std::string_view kSiteHosts[] = {"www.bilibili.com", "bilibili.com", "m.bilibili.com"};

bool is_video_id(std::string_view id) {
  auto all = [](std::string_view s, auto accept) {
    for (char c : s)
      if (!accept(c)) return false;
    return true;
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto alnum = [&](char c) { return digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (id.size() == 12 && id.starts_with("BV")) return all(id.substr(2), alnum);
  return id.size() > 2 && (id.starts_with("av") || id.starts_with("AV")) && all(id.substr(2), digit);
}

std::string_view string_field(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                     : std::string_view{};
}

std::optional<double> duration_field(const nlohmann::json& object) {
  const auto found = object.find("duration");
  if (found == object.end() || !found->is_number()) return std::nullopt;
  const double seconds = found->get<double>();
  return std::isfinite(seconds) && seconds >= 0 ? std::optional<double>(seconds) : std::nullopt;
}

// A watch-page link for what yt-dlp gave as an entry's url: a link as it is, a bare
// BV/av id as its watch page.
std::optional<std::string> entry_link(std::string_view url) {
  if (url.starts_with("https://")) return is_watch_page_link(url) ? std::optional<std::string>(url) : std::nullopt;
  if (url.empty() || url.starts_with("http") || !is_video_id(url)) return std::nullopt;
  return resolve_link(url);
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return line;
}

bool is_watch_page_link(std::string_view link) {
  constexpr std::string_view scheme = "https://";
  if (!link.starts_with(scheme)) return false;
  for (char c : link)
    if (c <= ' ' || c > '~') return false;
  std::string_view rest = link.substr(scheme.size());
  bool on_site = false;
  for (std::string_view host : kSiteHosts) {
    if (rest.starts_with(host) && rest.substr(host.size()).starts_with("/video/")) {
      rest.remove_prefix(host.size() + std::string_view("/video/").size());
      on_site = true;
      break;
    }
  }
  return on_site && is_video_id(rest.substr(0, rest.find_first_of("/?#")));
}

ListListing list_listing(std::string_view output) {
  ListListing listing;
  std::set<std::string, std::less<>> seen;
  while (!output.empty() && listing.entries.size() < kMaxListEntries) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with('{')) continue;
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (!object.is_object()) continue;
    std::optional<std::string> link = entry_link(string_field(object, "url"));
    if (!link || seen.contains(*link)) continue;
    if (listing.title.empty()) listing.title = one_line(string_field(object, "playlist_title"));
    seen.insert(*link);
    listing.entries.push_back({std::move(*link), one_line(string_field(object, "title")), duration_field(object)});
  }
  return listing;
}

}  // namespace velmo
