// A whole list's listing and its dumped pages on arbitrary tool output: never
// crashes, and whatever comes out is what a chooser may show: entry pages of the
// site, or items of the list by their place, none twice, no more than the cap,
// titles on one line.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "engine/list_listing.hpp"
#include "engine/list_titles.hpp"
#include "text/unicode_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string output = velmo::text::normalize_line_breaks(velmo::text::decode_utf8_lossy(bytes));
  constexpr std::string_view list_link = "https://www.bilibili.com/video/BV1St3inG4te";
  velmo::ListListing listing = velmo::list_listing(output, list_link);
  velmo::name_entries(listing, velmo::listed_videos(output));
  if (listing.entries.size() > velmo::kMaxListEntries) std::abort();
  std::set<std::string> links;
  std::set<int> items;
  for (const auto& entry : listing.entries) {
    if (entry.item == 0 && (!velmo::is_entry_page_link(entry.link) || !links.insert(entry.link).second)) std::abort();
    if (entry.item != 0 && (entry.item < 1 || entry.link != list_link || !items.insert(entry.item).second))
      std::abort();
    if (entry.title.find_first_of("\r\n") != std::string::npos) std::abort();
    if (entry.duration && !(*entry.duration >= 0)) std::abort();
  }
  for (const auto& [id, video] : velmo::listed_videos(output)) {
    if (video.title.find_first_of("\r\n\t") != std::string::npos) std::abort();
  }
  return 0;
}
