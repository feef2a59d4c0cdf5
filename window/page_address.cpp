/*
 * Decides whether two addresses name the same page, whatever their spelling. parse splits an
 * address into scheme, host and path, and decoded_path undoes the percent escapes before
 * normal_segments resolves the dots. is_own_page compares the three parts; an address that cannot
 * be parsed matches nothing, not even itself.
 */
#include "window/page_address.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/path_text.hpp"

namespace velmo::ui {
namespace {

struct Address {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string path;    // decoded and normalised
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast matters: std::tolower is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "." and ".." resolved and repeated slashes folded, on '/' only: the same result on
// every system, whatever else a system takes for a separator.
std::string normal_segments(std::string_view path) {
  // The views point into path, which must outlive them. "/a/./b/../c" keeps a and c and gives
  // "/a/c".
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      // A ".." at the root is dropped, so "/../a" gives "/a".
      if (!kept.empty()) kept.pop_back();
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto segment : kept) {
    out += '/';
    out += segment;
  }
  // A closing slash is kept as a difference: "/a/b/.." gives "/a/", not "/a".
  if (path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..")) out += '/';
  return out;
}

std::optional<std::string> decoded_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    // Both digits must be present: "/a%4" is refused, while "%41" gives 4 * 16 + 1 = 65, "A".
    if (i + 2 >= path.size()) return std::nullopt;
    const int high = hex_value(path[i + 1]), low = hex_value(path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    // A decoded slash would split one segment into two, and a zero byte would end the path early
    // for C strings.
    if (c == '/' || c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  // Normalised after decoding, so "%2e%2e" counts as "..".
  return normal_segments(out);
}

std::optional<Address> parse(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  const std::string_view rest = uri.substr(scheme_end + 3);
  const auto path_start = rest.find('/');
  if (path_start == std::string_view::npos) return std::nullopt;
  auto path = decoded_path(rest.substr(path_start));
  if (!path) return std::nullopt;
  return Address{lower(uri.substr(0, scheme_end)), lower(rest.substr(0, path_start)), std::move(*path)};
}

}  // namespace

std::string normal_page_path(const std::string& page_file) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(platform::path_from_utf8(page_file), ec);
  // If no absolute path can be made, the given one is still normalised. lexically_normal works on
  // the text alone and does not resolve symbolic links.
  if (ec) path = platform::path_from_utf8(page_file);
  return platform::path_to_utf8(path.lexically_normal());
}

bool is_own_page(std::string_view uri, std::string_view page_uri) {
  // The fragment is cut first, so "p.html#a?b" can match while "p.html?b" is refused.
  uri = uri.substr(0, uri.find('#'));
  if (uri.find('?') != std::string_view::npos) return false;
  const auto shown = parse(uri);
  const auto page = parse(page_uri);
  return shown && page && shown->scheme == page->scheme && shown->host == page->host && shown->path == page->path;
}

}  // namespace velmo::ui
