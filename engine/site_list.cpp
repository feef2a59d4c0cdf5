#include "engine/site_list.hpp"

#include <vector>

#include "text/unicode_text.hpp"

namespace velmo {
namespace {

constexpr std::string_view kSpaceHost = "space.bilibili.com";
// The longest id the site uses fits a signed 64-bit number.
constexpr std::size_t kLongestId = 19;

struct LinkParts {
  std::string host;  // lower-case
  std::vector<std::string_view> path;
  std::string_view query;
};

std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

bool is_id(std::string_view s) {
  if (s.empty() || s.size() > kLongestId) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Printable ASCII only: a list's link is made of ids, and anything else could pass
// for a separator somewhere down the line.
bool is_printable_ascii(std::string_view s) {
  for (char c : s)
    if (c <= ' ' || c > '~') return false;
  return true;
}

std::optional<LinkParts> split_link(std::string_view link) {
  if (!is_printable_ascii(link)) return std::nullopt;
  const std::string head = ascii_lower(link.substr(0, 8));
  if (head.starts_with("https://"))
    link.remove_prefix(8);
  else if (head.starts_with("http://"))
    link.remove_prefix(7);
  else
    return std::nullopt;
  link = link.substr(0, link.find('#'));
  const std::size_t authority_end = link.find_first_of("/?");
  LinkParts parts;
  parts.host = ascii_lower(link.substr(0, authority_end));
  if (authority_end == std::string_view::npos) return parts;
  link.remove_prefix(authority_end);
  const std::size_t query_at = link.find('?');
  if (query_at != std::string_view::npos) parts.query = link.substr(query_at + 1);
  std::string_view path = link.substr(0, query_at);
  if (path.ends_with('/')) path.remove_suffix(1);
  while (!path.empty()) {
    path.remove_prefix(1);
    const std::size_t end = path.find('/');
    const std::string_view segment = path.substr(0, end);
    if (segment.empty()) return std::nullopt;
    parts.path.push_back(segment);
    path = end == std::string_view::npos ? std::string_view{} : path.substr(end);
  }
  return parts;
}

// The value of the last `name=` in the query; nothing when it is absent.
std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
  std::optional<std::string_view> found;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
      found = pair.substr(name.size() + 1);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
  }
  return found;
}

std::optional<std::string_view> query_id(std::string_view query, std::string_view name) {
  const std::optional<std::string_view> value = query_value(query, name);
  return value && is_id(*value) ? value : std::nullopt;
}

std::string space_link(std::string_view mid, std::string_view rest) {
  std::string link = "https://";
  link += kSpaceHost;
  link += '/';
  link += mid;
  link += rest;
  return link;
}

std::string favorites_link(std::string_view id) {
  std::string link = "https://www.bilibili.com/medialist/detail/ml";
  link += id;
  return link;
}

std::optional<ListLink> space_list(const LinkParts& parts) {
  const std::vector<std::string_view>& path = parts.path;
  if (path.empty() || !is_id(path[0])) return std::nullopt;
  const std::string_view mid = path[0];
  const bool uploads = path.size() == 1 || (path.size() == 2 && path[1] == "video") ||
                       (path.size() == 3 && path[1] == "upload" && path[2] == "video");
  if (uploads) return ListLink{ListKind::uploads, space_link(mid, "/video")};
  if (path.size() == 3 && path[1] == "channel") {
    const std::optional<std::string_view> sid = query_id(parts.query, "sid");
    if (!sid) return std::nullopt;
    if (path[2] == "collectiondetail")
      return ListLink{ListKind::collection, space_link(mid, "/channel/collectiondetail?sid=" + std::string(*sid))};
    if (path[2] == "seriesdetail")
      return ListLink{ListKind::series, space_link(mid, "/lists/" + std::string(*sid) + "?type=series")};
    return std::nullopt;
  }
  if (path.size() == 3 && path[1] == "lists" && is_id(path[2])) {
    const std::optional<std::string_view> type = query_value(parts.query, "type");
    if (!type || *type == "season")
      return ListLink{ListKind::collection, space_link(mid, "/channel/collectiondetail?sid=" + std::string(path[2]))};
    if (*type == "series")
      return ListLink{ListKind::series, space_link(mid, "/lists/" + std::string(path[2]) + "?type=series")};
    return std::nullopt;
  }
  if (path.size() == 2 && path[1] == "favlist") {
    const std::optional<std::string_view> fid = query_id(parts.query, "fid");
    if (fid) return ListLink{ListKind::favorites, favorites_link(*fid)};
  }
  return std::nullopt;
}

std::optional<ListLink> site_list(const LinkParts& parts) {
  const std::vector<std::string_view>& path = parts.path;
  if (path.size() == 3 && path[0] == "medialist" && path[1] == "detail" && path[2].starts_with("ml") &&
      is_id(path[2].substr(2)))
    return ListLink{ListKind::favorites, favorites_link(path[2].substr(2))};
  if (path.size() == 1 && path[0] == "watchlater")
    return ListLink{ListKind::watch_later, "https://www.bilibili.com/watchlater/#/list"};
  return std::nullopt;
}

}  // namespace

std::optional<ListLink> recognise_list(std::string_view input) {
  const std::optional<LinkParts> parts = split_link(strip_char(strip_char(text::trim(input), '"'), '\''));
  if (!parts) return std::nullopt;
  if (parts->host == kSpaceHost) return space_list(*parts);
  if (parts->host == "www.bilibili.com" || parts->host == "bilibili.com") return site_list(*parts);
  return std::nullopt;
}

std::string_view list_kind_name(ListKind kind) {
  switch (kind) {
    case ListKind::collection:
      return "合集";
    case ListKind::series:
      return "系列";
    case ListKind::favorites:
      return "收藏夹";
    case ListKind::uploads:
      return "投稿视频";
    case ListKind::watch_later:
      return "稍后再看";
  }
  return "列表";
}

}  // namespace velmo
