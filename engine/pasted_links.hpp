#pragma once
// Several links pasted at once. Pure; safe on any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/site_list.hpp"

namespace velmo {

// At most this many links, and this many unknown pieces, are read from one paste.
inline constexpr std::size_t kMaxPastedLinks = 5000;
inline constexpr std::size_t kMaxReportedUnknown = 50;

struct PastedLink {
  std::string link;              // a list's canonical link, or what resolve_link gives
  std::optional<ListKind> list;  // the list's kind; nothing for a single video

  bool operator==(const PastedLink&) const = default;
};

struct PastedLinks {
  std::vector<PastedLink> links;     // in the order pasted, each link once
  std::vector<std::string> unknown;  // pieces that are neither a list nor a link (their first 100 characters)

  bool operator==(const PastedLinks&) const = default;
};

// `text` split at blanks (ASCII white space and the ideographic space U+3000), so one
// link a line or several on a line. A piece is a list when recognise_list knows it,
// else the link resolve_link makes of it; a piece with a control character, or one
// neither knows, is unknown. A link met again (after either) is left out.
PastedLinks split_links(std::string_view text);

}  // namespace velmo
