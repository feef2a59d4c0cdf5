// Reading pasted text and classifying links on arbitrary input: never crashes, and
// every link it gives is printable ASCII https, as is every video it names; a link
// elsewhere is the pasted piece itself.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/pasted_text.hpp"
#include "engine/site_link.hpp"

namespace {

bool is_canonical(const std::string& link) {
  if (!link.starts_with("https://")) return false;
  for (char c : link)
    if (c <= ' ' || c > '~') return false;
  return true;
}

void check(const velmo::SiteLink& site) {
  if (!is_canonical(site.link)) std::abort();
  if (!site.chosen_video.empty() && !is_canonical(site.chosen_video)) std::abort();
  if (velmo::link_kind_key(site.kind).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const std::optional<velmo::SiteLink> site = velmo::classify_link(input)) check(*site);
  for (const velmo::PastedPiece& piece : velmo::read_pasted(input)) {
    if (piece.site && piece.site->kind == velmo::LinkKind::elsewhere) {
      if (piece.site->link != piece.text || !piece.refusal.empty()) std::abort();
    } else if (piece.site) {
      check(*piece.site);
      if (!piece.refusal.empty()) std::abort();
    } else if (piece.refusal.empty()) {
      std::abort();
    }
    if (input.find(piece.text) == std::string_view::npos) std::abort();
  }
  return 0;
}
