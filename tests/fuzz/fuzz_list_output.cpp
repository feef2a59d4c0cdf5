// A whole list's listing and its dumped pages on arbitrary tool output: never
// crashes, and whatever comes out is what a chooser may show: watch-page links
// only, no link twice, no more than the cap, titles on one line.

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
  velmo::ListListing listing = velmo::list_listing(output);
  velmo::name_entries(listing, velmo::listed_videos(output));
  if (listing.entries.size() > velmo::kMaxListEntries) std::abort();
  std::set<std::string> links;
  for (const auto& entry : listing.entries) {
    if (!velmo::is_watch_page_link(entry.link) || !links.insert(entry.link).second) std::abort();
    if (entry.title.find_first_of("\r\n") != std::string::npos) std::abort();
    if (entry.duration && !(*entry.duration >= 0)) std::abort();
  }
  for (const auto& [id, video] : velmo::listed_videos(output)) {
    if (video.title.find_first_of("\r\n\t") != std::string::npos) std::abort();
  }
  return 0;
}
