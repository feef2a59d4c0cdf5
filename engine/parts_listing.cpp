/*
 * Builds the parts of a multi-part video from the site's dumped part list, and checks them against
 * the few entries a probe printed before it was ended. A line counter tells when the probe has
 * printed enough, its output is then cut to whole entries, and these are compared with titles
 * rebuilt from the part list. A doubt at any step gives nothing, not a partial list.
 */
#include "engine/parts_listing.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "engine/dumped_pages.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

using Json = nlohmann::json;

// The site's list of parts as its extractor fetches it.
constexpr std::string_view kPartListPath = "/x/player/pagelist";

// The last dumped list of parts, decoded; nothing when there is none.
std::optional<Json> dumped_part_list(std::string_view output) {
  const auto pages = dumped_pages(output);
  // Searched from the end, so the latest answer counts. If that one has no body or does not
  // decode, an earlier one is not tried.
  for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
    if (page->url.find(kPartListPath) == std::string_view::npos) continue;
    if (!page->body) return std::nullopt;
    Json list = Json::parse(*page->body, nullptr, false);
    if (list.is_discarded()) return std::nullopt;
    return list;
  }
  return std::nullopt;
}

std::string without_line_breaks(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// "<video title> pNN <part title>", as the site extractor names part `number`.
std::string part_title(std::string_view video_title, int number, std::string_view part) {
  // Pads to two digits: 7 gives "p07", 123 stays "p123".
  std::string digits = std::to_string(number);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return std::string(video_title) + " p" + digits + " " + std::string(part);
}

struct SitePart {
  std::string title;
  std::string duration;
};

// Each part's own title and duration, when the list has at least two parts numbered
// 1, 2, … in order.
std::optional<std::vector<SitePart>> site_parts(const Json& list) {
  // Parts are later numbered by position, so the third entry must say page 3; one gap, repeat or
  // wrong type rejects the whole list.
  if (!list.is_object()) return std::nullopt;
  const auto data = list.find("data");
  if (data == list.end() || !data->is_array() || data->size() < 2) return std::nullopt;
  std::vector<SitePart> parts;
  parts.reserve(data->size());
  for (const Json& entry : *data) {
    if (!entry.is_object()) return std::nullopt;
    const auto page = entry.find("page");
    if (page == entry.end() || !page->is_number_integer() ||
        page->get<long long>() != static_cast<long long>(parts.size()) + 1)
      return std::nullopt;
    SitePart part;
    // The extractor puts an absent title as nothing at all.
    if (const auto title = entry.find("part"); title != entry.end() && !title->is_null()) {
      if (!title->is_string()) return std::nullopt;
      part.title = without_line_breaks(title->get<std::string>());
    }
    const auto duration = entry.find("duration");
    // dump writes the number as JSON text, so 215 becomes "215".
    part.duration = duration != entry.end() && duration->is_number() ? duration->dump() : "NA";
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

// The state lasts between calls because a piece may end inside a line: "ab" and then "c\n\n" count
// as one line. The answer stays true once reached.
bool EntryLines::operator()(std::string_view piece) {
  for (char c : piece) {
    if (c != '\n') {
      in_line_ = true;
    } else if (in_line_) {
      ++lines_;
      in_line_ = false;
    }
  }
  return lines_ >= count_;
}

std::optional<std::vector<ProbeEntry>> first_entries(std::string_view probe_output, std::size_t count) {
  const auto end = probe_output.rfind('\n');
  // Text after the last line feed may be an entry cut off when the probe was ended, so it is
  // dropped.
  if (end == std::string_view::npos || count < 2) return std::nullopt;
  auto entries = probe_entries(probe_output.substr(0, end));
  if (entries.size() < count) return std::nullopt;
  entries.resize(count);
  return entries;
}

std::optional<std::vector<VideoPart>> listed_parts(std::string_view listing_output,
                                                   const std::vector<ProbeEntry>& probed, std::string_view link) {
  auto list = dumped_part_list(listing_output);
  if (!list) return std::nullopt;
  auto parts = site_parts(*list);
  if (!parts || probed.empty() || parts->size() < probed.size()) return std::nullopt;
  // The video's title is not in the part list, so it is found by taking the first part's ending
  // off the first probed title: "Trip p01 Start" with part "Start" leaves "Trip". It is a view
  // into `probed`.
  const std::string first_ending = part_title("", 1, parts->front().title);
  const std::string& first = probed.front().title;
  if (!first.ends_with(first_ending)) return std::nullopt;
  const std::string_view video_title = std::string_view(first).substr(0, first.size() - first_ending.size());

  std::vector<VideoPart> offered;
  offered.reserve(parts->size());
  for (std::size_t i = 0; i < parts->size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    std::string title = part_title(video_title, number, (*parts)[i].title);
    // Each probed title must match exactly; beyond them the same pattern is relied on for the
    // remaining parts.
    if (i < probed.size() && probed[i].title != title) return std::nullopt;
    offered.push_back(VideoPart{number, std::move(title), std::move((*parts)[i].duration), part_link(link, number)});
  }
  return offered;
}

}  // namespace velmo
