/*
 * Cuts pasted text into pieces at blanks and sorts them into links and unknown pieces. split_links
 * eats its view from the front: a blank is dropped, else the run up to the next blank goes to
 * read_piece, which tries a list before a single link. Once the link limit is reached the rest
 * stays unread, so it is not reported as unknown either.
 */
#include "engine/pasted_links.hpp"

#include <set>

#include "engine/identifier.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
constexpr std::size_t kShownUnknownLength = 100;

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The length of the blank at the front of `s`; 0 when it starts otherwise.
std::size_t blank_length(std::string_view s) {
  if (!s.empty() && is_ascii_blank(s.front())) return 1;
  return s.starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

bool has_control_character(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return true;
  return false;
}

std::optional<PastedLink> read_piece(std::string_view piece) {
  if (has_control_character(piece)) return std::nullopt;
  if (std::optional<ListLink> list = recognise_list(piece)) return PastedLink{std::move(list->link), list->kind};
  if (std::optional<std::string> link = resolve_link(piece)) return PastedLink{std::move(*link), std::nullopt};
  return std::nullopt;
}

}  // namespace

PastedLinks split_links(std::string_view text) {
  PastedLinks pasted;
  std::set<std::string, std::less<>> seen;
  while (!text.empty() && pasted.links.size() < kMaxPastedLinks) {
    if (const std::size_t blank = blank_length(text)) {
      text.remove_prefix(blank);
      continue;
    }
    // Stepping by bytes cannot split a character: the ideographic space matches only as its whole
    // three-byte sequence, which begins with a UTF-8 lead byte.
    std::size_t end = 0;
    while (end < text.size() && blank_length(text.substr(end)) == 0) ++end;
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(end);
    std::optional<PastedLink> read = read_piece(piece);
    if (!read) {
      if (pasted.unknown.size() < kMaxReportedUnknown)
        pasted.unknown.emplace_back(text::first_code_points(piece, kShownUnknownLength));
      continue;
    }
    // insert copies the link before the move empties it, so these two steps must keep their order.
    if (seen.insert(read->link).second) pasted.links.push_back(std::move(*read));
  }
  return pasted;
}

}  // namespace velmo
