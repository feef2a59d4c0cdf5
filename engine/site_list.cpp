/*
 * Narrows the general link classification down to lists. An input must first carry its own http(s)
 * scheme; classify_link then sorts it, and the resulting kind is translated to a ListKind or
 * turned away. Names travel the other way: a ListKind is mapped back to its LinkKind so that both
 * enums share one table of names.
 */
#include "engine/site_list.hpp"

#include "engine/site_link.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

// Drops all copies of the sign at both ends, paired or not; the result is a view into the caller's
// text.
std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// A list is only ever named by a whole link, never by a bare id or host.
bool has_http_scheme(std::string_view input) {
  const std::string head =
      text::to_lower(text::first_code_points(strip_char(strip_char(text::trim(input), '"'), '\''), 8));
  return head.starts_with("https://") || head.starts_with("http://");
}

std::optional<ListKind> list_kind(LinkKind kind) {
  switch (kind) {
    case LinkKind::collection:
      return ListKind::collection;
    case LinkKind::series:
      return ListKind::series;
    case LinkKind::favorites:
      return ListKind::favorites;
    case LinkKind::uploads:
      return ListKind::uploads;
    case LinkKind::watch_later:
      return ListKind::watch_later;
    case LinkKind::bangumi_season:
      return ListKind::bangumi_season;
    case LinkKind::course_season:
      return ListKind::course_season;
    case LinkKind::audio_album:
      return ListKind::audio_album;
    case LinkKind::uploader_audio:
      return ListKind::uploader_audio;
    case LinkKind::play_page:
      return ListKind::play_page;
    // Single videos, episodes, posts, short links and the refused kinds end here.
    default:
      return std::nullopt;
  }
}

// The inverse of list_kind: a new list kind needs a case in both switches, or it is either not
// recognised or named wrongly.
LinkKind link_kind(ListKind kind) {
  switch (kind) {
    case ListKind::collection:
      return LinkKind::collection;
    case ListKind::series:
      return LinkKind::series;
    case ListKind::favorites:
      return LinkKind::favorites;
    case ListKind::uploads:
      return LinkKind::uploads;
    case ListKind::watch_later:
      return LinkKind::watch_later;
    case ListKind::bangumi_season:
      return LinkKind::bangumi_season;
    case ListKind::course_season:
      return LinkKind::course_season;
    case ListKind::audio_album:
      return LinkKind::audio_album;
    case ListKind::uploader_audio:
      return LinkKind::uploader_audio;
    case ListKind::play_page:
      return LinkKind::play_page;
  }
  return LinkKind::collection;
}

}  // namespace

std::optional<ListLink> recognise_list(std::string_view input) {
  // Without this check a bare id such as ss123, which classify_link accepts, would come back as a
  // season.
  if (!has_http_scheme(input)) return std::nullopt;
  std::optional<SiteLink> site = classify_link(input);
  if (!site) return std::nullopt;
  const std::optional<ListKind> kind = list_kind(site->kind);
  if (!kind) return std::nullopt;
  return ListLink{*kind, std::move(site->link), std::move(site->chosen_video)};
}

std::string_view list_kind_name(ListKind kind) { return link_kind_name(link_kind(kind)); }

}  // namespace velmo
