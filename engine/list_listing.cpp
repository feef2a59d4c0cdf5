/*
 * Turns yt-dlp's line-by-line JSON into list entries that can each be downloaded, either by a page
 * link or as a numbered item of the list. The output is read twice: once to decode the objects and
 * count which pages are shared by entries without a url, then again to pick each entry's link,
 * drop repeats and take titles. The link checks build on one helper that strips scheme and host,
 * so what they accept is decided on the path alone. Titles from any source go through one cleaning
 * step.
 */
#include "engine/list_listing.hpp"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/identifier.hpp"
#include "text/hidden_characters.hpp"
#include "text/json_surrogates.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

constexpr std::string_view kSiteHosts[] = {"www.bilibili.com", "bilibili.com", "m.bilibili.com"};

// "BV" needs exactly ten letters or digits after it, "av" or "AV" at least one digit: "av170001"
// passes, a bare "av" does not.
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

// A missing field and one of another type both read as empty. The view points into `object`, so it
// must not outlive it.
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

// Empty text is refused, so a path that ends right after its prefix is no page.
bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// What follows "https://<site host>" in `link`; nothing for a link elsewhere or with a
// blank or a character outside printable ASCII.
std::optional<std::string_view> site_path(std::string_view link) {
  constexpr std::string_view scheme = "https://";
  if (!link.starts_with(scheme)) return std::nullopt;
  // Both comparisons are needed for bytes beyond ASCII: where char is signed they are negative and
  // fail the first, elsewhere they fail the second.
  for (char c : link)
    if (c <= ' ' || c > '~') return std::nullopt;
  const std::string_view rest = link.substr(scheme.size());
  for (std::string_view host : kSiteHosts) {
    // The slash must follow at once, or a longer host name that merely begins with a listed one
    // would pass. It stays in the returned path.
    if (rest.starts_with(host) && rest.substr(host.size()).starts_with("/")) return rest.substr(host.size());
  }
  return std::nullopt;
}

// A link for what yt-dlp gave as an entry's url: a link as it is, a bare BV/av id as
// its watch page.
std::optional<std::string> entry_link(std::string_view url) {
  if (url.starts_with("https://")) return is_entry_page_link(url) ? std::optional<std::string>(url) : std::nullopt;
  if (url.empty() || url.starts_with("http") || !is_video_id(url)) return std::nullopt;
  return resolve_link(url);
}

// 0 is kept out because ListEntry::item uses it for "downloaded by link"; the upper bound makes
// the cast to int exact.
std::optional<int> playlist_index(const nlohmann::json& object) {
  const auto found = object.find("playlist_index");
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  const long long index = found->get<long long>();
  return index >= 1 && index <= static_cast<long long>(kMaxListEntries) ? std::optional<int>(static_cast<int>(index))
                                                                        : std::nullopt;
}

bool has_url(const nlohmann::json& object) { return !string_field(object, "url").empty(); }

}  // namespace

std::string list_title(std::string_view text) {
  std::string line = text::without_hidden_characters(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  const std::string_view trimmed = text::trim(line);
  if (text::code_point_count(trimmed) <= kLongestListTitle) return std::string(trimmed);
  // Cutting to 199 leaves room for the ellipsis within 200; the second trim drops a blank the cut
  // may have left before it.
  return std::string(text::trim(text::first_code_points(trimmed, kLongestListTitle - 1))) + "…";
}

bool is_watch_page_link(std::string_view link) {
  const auto path = site_path(link);
  if (!path || !path->starts_with("/video/")) return false;
  const std::string_view rest = path->substr(std::string_view("/video/").size());
  // With no delimiter find_first_of gives npos and substr takes the rest, so an id is read alike
  // with or without a query.
  return is_video_id(rest.substr(0, rest.find_first_of("/?#")));
}

bool is_entry_page_link(std::string_view link) {
  if (is_watch_page_link(link)) return true;
  const auto path = site_path(link);
  if (!path) return false;
  for (std::string_view prefix : {"/bangumi/play/ep", "/cheese/play/ep", "/audio/au"}) {
    if (!path->starts_with(prefix)) continue;
    const std::string_view rest = path->substr(prefix.size());
    return is_digits(rest.substr(0, rest.find_first_of("/?#")));
  }
  return false;
}

ListListing list_listing(std::string_view output, std::string_view list_link) {
  std::vector<nlohmann::json> objects;
  while (!output.empty()) {
    // A last line without a line break is still read: npos makes substr take what is left, and the
    // next line then empties `output`.
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with('{')) continue;
    // Exceptions are off, so a broken line gives a discarded value, which the is_object test below
    // drops.
    nlohmann::json object = nlohmann::json::parse(text::with_lone_surrogates_replaced(line), nullptr, false);
    if (object.is_object()) objects.push_back(std::move(object));
  }
  // A page several entries without a link of their own all name is none of theirs.
  std::map<std::string, int, std::less<>> pages_named;
  // This needs a full pass before any entry is built: if three episodes name the same page, the
  // first must already see the count 3 to become an item instead of taking that page as its own.
  for (const auto& object : objects) {
    if (!has_url(object)) ++pages_named[std::string(string_field(object, "webpage_url"))];
  }

  ListListing listing;
  std::set<std::string, std::less<>> seen_links;
  std::set<int> seen_items;
  for (const auto& object : objects) {
    if (listing.entries.size() >= kMaxListEntries) break;
    ListEntry entry{{}, list_title(string_field(object, "title")), duration_field(object)};
    // An entry whose url is unusable is dropped here and does not fall back to its webpage_url. In
    // the next branch the map lookup cannot miss, as the pass above counted every object without a
    // url.
    if (has_url(object)) {
      auto link = entry_link(string_field(object, "url"));
      if (!link) continue;
      entry.link = std::move(*link);
    } else if (const std::string_view page = string_field(object, "webpage_url");
               page != list_link && pages_named.find(page)->second == 1 && is_entry_page_link(page)) {
      entry.link = std::string(page);
    } else if (const auto index = playlist_index(object); index && !list_link.empty()) {
      entry.link = std::string(list_link);
      entry.item = *index;
    } else {
      continue;
    }
    // Items share the list's link, so they are told apart by number; other entries by link.
    if (entry.item != 0 ? !seen_items.insert(entry.item).second : !seen_links.insert(entry.link).second) continue;
    if (listing.title.empty()) listing.title = list_title(string_field(object, "playlist_title"));
    listing.entries.push_back(std::move(entry));
  }
  return listing;
}

}  // namespace velmo
