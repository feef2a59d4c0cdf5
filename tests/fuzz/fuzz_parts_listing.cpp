// The quick parts listing on arbitrary tool output: never crashes, and the parts it
// gives are numbered 1, 2, … with the probe's first titles, their own links and no
// line break in any title.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/parts_listing.hpp"
#include "text/base64.hpp"
#include "text/unicode_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)velmo::decode_base64(bytes);
  const std::string output = velmo::text::normalize_line_breaks(velmo::text::decode_utf8_lossy(bytes));
  velmo::EntryLines enough(velmo::kEntriesBeforeListing);
  (void)enough(output);
  (void)velmo::first_entries(output, velmo::kEntriesBeforeListing);

  const std::vector<velmo::ProbeEntry> probed{{"v p01 一", "3", "1x1"}, {"v p02 二", "4", "1x1"}};
  const auto parts = velmo::listed_parts(output, probed, "https://h/v");
  if (!parts) return 0;
  if (parts->size() < 2 || (*parts)[0].title != probed[0].title || (*parts)[1].title != probed[1].title) std::abort();
  for (std::size_t i = 0; i < parts->size(); ++i) {
    const auto& part = (*parts)[i];
    if (part.number != static_cast<int>(i) + 1) std::abort();
    if (part.link != "https://h/v?p=" + std::to_string(i + 1)) std::abort();
    if (part.title.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
