#pragma once
// What the user pasted into the link field, read before anything starts: every link
// and bare id picked out of it, the words around them (an app's share text) left
// alone. Pure; safe on any thread.

#include <string>
#include <string_view>
#include <vector>

#include "engine/site_link.hpp"

namespace velmo {

struct PastedPiece {
  std::string text;  // the piece as it stood in the pasted text
  // Set when the piece is a link or id the program accepts (a short link included:
  // its kind is LinkKind::short_link and it still has to be resolved).
  std::optional<SiteLink> site;
  // Only for a piece that looks like an identifier or a link but is none the
  // program takes: why ("无法识别的视频标识: …", or the kind's refusal).
  std::string refusal;

  bool operator==(const PastedPiece&) const = default;
};

// The links, ids and refusals in `text`, in the order they stand; a video named twice
// (the same normalised link) only once. Words that look like neither are left out.
std::vector<PastedPiece> read_pasted(std::string_view text);

}  // namespace velmo
