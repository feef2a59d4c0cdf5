#include "engine/pasted_text.hpp"

#include <set>

namespace velmo {
namespace {

constexpr std::string_view kUnknownId = "无法识别的视频标识: ";
constexpr std::string_view kOtherHost = "不是本站的链接: ";
constexpr std::string_view kUnknownLink = "无法识别的链接: ";

// Quotes and brackets that wrap a link or an id.
constexpr std::string_view kWrappers = "\"'()<>[]{}`|\\";
// Sentence punctuation next to a link or id belongs to the text around it.
constexpr std::string_view kPunctuation = ".,;:!?";

// A link and an id are made of printable ASCII; anything else (white space, CJK
// text, Chinese punctuation) ends one, and so do the wrappers.
bool may_be_in_link(char c) { return c > ' ' && c <= '~' && kWrappers.find(c) == std::string_view::npos; }

std::string_view without_punctuation(std::string_view s) {
  while (!s.empty() && kPunctuation.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && kPunctuation.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_lower(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

bool starts_with_scheme(std::string_view s) {
  return starts_with_lower(s, "http://") || starts_with_lower(s, "https://");
}

// Where the next link glued to the text before it starts, after `from`.
std::size_t next_scheme(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (starts_with_scheme(s.substr(i))) return i;
  return std::string_view::npos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// BV or av in any case and then an id's characters with a digit among them: text
// that means to be an id. "BV" or "average" alone does not.
bool looks_like_id(std::string_view s) {
  if (s.size() < 3) return false;
  const char first = lower(s[0]);
  if ((first != 'b' && first != 'a') || lower(s[1]) != 'v') return false;
  bool digit = false;
  for (char c : s.substr(2)) {
    digit = digit || is_digit(c);
    const bool alnum = is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z');
    if (!alnum || (first == 'a' && !is_digit(c))) return false;
  }
  return digit;
}

bool looks_like_link(std::string_view s) { return starts_with_scheme(s) || starts_with_lower(s, "www."); }

// The host a link-looking piece names, past any user and before any port.
std::string_view host_of(std::string_view s) {
  if (starts_with_scheme(s)) s.remove_prefix(s.find("://") + 3);
  s = s.substr(0, s.find_first_of("/?#"));
  if (const std::size_t at = s.rfind('@'); at != std::string_view::npos) s.remove_prefix(at + 1);
  return s.substr(0, s.find(':'));
}

std::optional<PastedPiece> read_piece(std::string_view piece) {
  if (std::optional<SiteLink> site = classify_link(piece)) {
    if (site->kind == LinkKind::live_room || site->kind == LinkKind::not_downloadable)
      return PastedPiece{std::string(piece), std::nullopt, site->refusal};
    return PastedPiece{std::string(piece), std::move(site), {}};
  }
  const bool on_site = is_site_host(host_of(piece));
  // Any http(s) link has always been handed to yt-dlp as typed (its generic extractor
  // reads direct media links and pages of other sites).
  if (starts_with_scheme(piece) && !on_site)
    return PastedPiece{std::string(piece), SiteLink{LinkKind::elsewhere, std::string(piece)}, {}};
  if (looks_like_link(piece)) {
    const std::string_view why = on_site ? kUnknownLink : kOtherHost;
    return PastedPiece{std::string(piece), std::nullopt, std::string(why) + std::string(piece)};
  }
  if (looks_like_id(piece))
    return PastedPiece{std::string(piece), std::nullopt, std::string(kUnknownId) + std::string(piece)};
  return std::nullopt;
}

// What makes two pieces the same: the normalised link, else the text as pasted.
std::string same_key(const PastedPiece& piece) {
  if (!piece.site) return "\n" + piece.text;
  return piece.site->link + '\n' + piece.site->chosen_video;
}

}  // namespace

std::vector<PastedPiece> read_pasted(std::string_view text) {
  std::vector<PastedPiece> pieces;
  std::set<std::string> seen;
  const auto take = [&](std::string_view candidate) {
    candidate = without_punctuation(candidate);
    if (candidate.empty()) return;
    std::optional<PastedPiece> piece = read_piece(candidate);
    if (piece && seen.insert(same_key(*piece)).second) pieces.push_back(std::move(*piece));
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && !may_be_in_link(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && may_be_in_link(text[pos])) ++pos;
    const std::string_view run = text.substr(start, pos - start);
    std::size_t from = 0;
    for (std::size_t glued = next_scheme(run, 1); glued != std::string_view::npos;
         glued = next_scheme(run, glued + 1)) {
      take(run.substr(from, glued - from));
      from = glued;
    }
    take(run.substr(from));
  }
  return pieces;
}

}  // namespace velmo
