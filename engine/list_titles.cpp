/*
 * Recovers video titles, durations and the list's size from dumped site pages, and fills the gaps
 * of a listing with them. One walker decodes each dumped page and hands its "data" object to a
 * callback; one caller collects videos by BV id, the other keeps the largest count. The last
 * function joins the collected videos to the entries through the BV id in each link, so it needs
 * both the listing and the collected map first.
 */
#include "engine/list_titles.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>

#include "engine/dumped_pages.hpp"
#include "text/json_surrogates.hpp"

namespace velmo {
namespace {

using Json = nlohmann::json;

// "mm:ss" or "h:mm:ss" as seconds.
std::optional<double> clock_seconds(std::string_view text) {
  // Each field shifts the total up by sixty: "1:02:03" goes 1, 62, 3723. Fields have no upper
  // limit, so "90:15" is 5415.
  double total = 0;
  int fields = 0;
  while (!text.empty()) {
    const auto colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    unsigned value = 0;
    const auto read = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars must consume the whole field, so signs, blanks and stray letters fail; a fourth
    // field fails as well.
    if (read.ec != std::errc() || read.ptr != field.data() + field.size() || field.empty() || ++fields > 3) {
      return std::nullopt;
    }
    total = total * 60 + value;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  // A number without a colon is not taken as a clock time.
  if (fields < 2) return std::nullopt;
  return total;
}

void take_videos(const Json& list, std::map<std::string, ListedVideo>& videos) {
  // Anything but an array is ignored, which lets callers pass a value whose shape varies between
  // pages.
  if (!list.is_array()) return;
  for (const Json& video : list) {
    if (!video.is_object()) continue;
    const auto bvid = video.find("bvid");
    const auto title = video.find("title");
    if (bvid == video.end() || !bvid->is_string() || title == video.end() || !title->is_string()) continue;
    ListedVideo listed;
    listed.title = list_title(title->get<std::string>());
    // A numeric duration wins; the clock text is tried when that is absent, not a number or
    // negative.
    if (const auto duration = video.find("duration");
        duration != video.end() && duration->is_number() && duration->get<double>() >= 0) {
      listed.duration = duration->get<double>();
    } else if (const auto length = video.find("length"); length != video.end() && length->is_string()) {
      listed.duration = clock_seconds(length->get<std::string>());
    }
    // emplace keeps what is there, so the first record of a BV id wins over later pages.
    videos.emplace(bvid->get<std::string>(), std::move(listed));
  }
}

// Past any list the site holds; a larger count is no count.
constexpr std::uint64_t kMostCounted = 100'000'000;

// Calls `take` with the "data" object of every dumped page that is the site's JSON.
template <class Take>
void for_each_page_data(std::string_view dump_output, Take take) {
  for (const auto& dumped : dumped_pages(dump_output)) {
    if (!dumped.body) continue;
    // A lone surrogate would cost every title of the page, not only its own.
    const Json page = Json::parse(text::with_lone_surrogates_replaced(*dumped.body), nullptr, false);
    // A body that failed to parse is a discarded value, not an object, and is skipped here.
    if (!page.is_object()) continue;
    const auto data = page.find("data");
    if (data != page.end() && data->is_object()) take(*data);
  }
}

// The BV id of a watch-page link: ".../video/BV.../...".
std::string_view bv_id_of(std::string_view link) {
  const auto at = link.find("/video/BV");
  if (at == std::string_view::npos) return {};
  // Skips the seven characters of "/video/" so that the id keeps its "BV".
  std::string_view id = link.substr(at + 7);
  return id.substr(0, id.find_first_of("/?#"));
}

}  // namespace

std::map<std::string, ListedVideo> listed_videos(std::string_view dump_output) {
  std::map<std::string, ListedVideo> videos;
  for_each_page_data(dump_output, [&](const Json& data) {
    for (const char* key : {"archives", "medias"}) {
      if (auto found = data.find(key); found != data.end()) take_videos(*found, videos);
    }
    if (auto list = data.find("list"); list != data.end()) {
      // The key must be checked first, as reading a missing key of a const object is undefined.
      // When "list" is an object, the call after this one does nothing; it serves pages where
      // "list" is itself the array.
      if (list->is_object() && list->contains("vlist")) take_videos((*list)["vlist"], videos);
      take_videos(*list, videos);
    }
  });
  return videos;
}

std::optional<std::size_t> listed_total(std::string_view dump_output) {
  std::optional<std::size_t> total;
  const auto take = [&](const Json& data, const char* object, const char* field) {
    const auto found = data.find(object);
    if (found == data.end() || !found->is_object()) return;
    const auto count = found->find(field);
    if (count == found->end() || !count->is_number_unsigned()) return;
    const auto value = count->get<std::uint64_t>();
    // Pages saying 40 and 42 give 42, whatever their order.
    if (value <= kMostCounted && (!total || value > *total)) total = static_cast<std::size_t>(value);
  };
  for_each_page_data(dump_output, [&](const Json& data) {
    take(data, "page", "total");
    take(data, "page", "count");
    take(data, "meta", "total");
    take(data, "info", "media_count");
  });
  return total;
}

void name_entries(ListListing& listing, const std::map<std::string, ListedVideo>& videos) {
  for (auto& entry : listing.entries) {
    const auto found = videos.find(std::string(bv_id_of(entry.link)));
    if (found == videos.end()) continue;
    // What yt-dlp gave is kept; title and duration are filled in separately, each only where
    // missing.
    if (entry.title.empty()) entry.title = found->second.title;
    if (!entry.duration) entry.duration = found->second.duration;
  }
}

}  // namespace velmo
