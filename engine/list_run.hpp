#pragma once
// What one finished run of list_listing_command gives: the list, or why there is
// none. Pure; safe on any thread.
//
// The whole of a list's listing, for a caller on any worker thread (never the UI
// thread: the run takes a few seconds, longer for a long list):
//   std::optional<ListLink> list = recognise_list(typed);
//   CommandLine command = list_listing_command(ytdlp, list->link, options);
//   run it (platform::run_captured), decode its output as UTF-8 with "\n" line breaks,
//   std::variant<ListListing, ListFailure> result = list_run_result(list->kind, status, out, err, list->link);

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/list_failure.hpp"
#include "engine/list_listing.hpp"
#include "engine/site_list.hpp"

namespace velmo {

// `exit_status` is yt-dlp's; `out` and `err` its output, already UTF-8 with "\n" line
// breaks; `list_link` the link it listed (see list_listing). A run that failed is
// list_failure's answer. One that succeeded without a single usable entry is
// empty_list_failure's, or newer_ytdlp_failure's when what it printed was one video
// and no list's entries (a release that knows the link only as a video's).
// What the found report of a listed `kind` list says of its length, `listed` its
// entries: "收藏夹 · 12 个视频". When the list's pages count more than kMaxListEntries
// (`total`, see listed_total): "收藏夹 · 共 6000 个视频，只列出前 5000 个". At kMaxListEntries with no
// count known the list may be longer: "收藏夹 · 前 5000 个视频（列表可能更长）".
std::string list_found_detail(ListKind kind, std::size_t listed, std::optional<std::size_t> total);

std::variant<ListListing, ListFailure> list_run_result(ListKind kind, int exit_status, const std::string& out,
                                                       const std::string& err, std::string_view list_link = {});

}  // namespace velmo
