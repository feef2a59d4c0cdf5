#include "engine/list_run.hpp"

namespace velmo {
namespace {

// A release that knows a list's link only as one video's (2023.03.04 a bangumi season's)
// prints that video, which no list's entry is: no line with a place in a list.
bool read_as_one_video(std::string_view out) {
  return out.find('{') != std::string_view::npos && out.find("\"playlist_index\"") == std::string_view::npos;
}

}  // namespace

std::string list_found_detail(ListKind kind, std::size_t listed, std::optional<std::size_t> total) {
  const std::string head = std::string(list_kind_name(kind)) + " · ";
  if (total && *total > kMaxListEntries && *total > listed)
    return head + "共 " + std::to_string(*total) + " 个视频，只列出前 " + std::to_string(listed) + " 个";
  if (!total && listed >= kMaxListEntries) return head + "前 " + std::to_string(listed) + " 个视频（列表可能更长）";
  return head + std::to_string(listed) + " 个视频";
}

std::variant<ListListing, ListFailure> list_run_result(ListKind kind, int exit_status, const std::string& out,
                                                       const std::string& err, std::string_view list_link) {
  if (exit_status != 0) return list_failure(kind, err, out);
  ListListing listing = list_listing(out, list_link);
  if (listing.entries.empty()) return read_as_one_video(out) ? newer_ytdlp_failure(kind) : empty_list_failure(kind);
  return listing;
}

}  // namespace velmo
