#include <array>
#include <string_view>

#include "platform/http_client.hpp"

namespace velmo::platform {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// 1 to 65535 in plain decimal.
bool is_port(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.front() == '0') return false;
  unsigned value = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

// Four decimal parts without leading zeros: the only form of an address in numbers
// that every resolver reads alike ("127.1" and "0x7f.0.0.1" are not).
bool is_dotted_quad(std::string_view text) {
  int parts = 0;
  while (true) {
    std::size_t end = text.find('.');
    std::string_view part = text.substr(0, end);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
    unsigned value = 0;
    for (char c : part) {
      if (!is_digit(c)) return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts == 4;
}

// A name of ASCII letters, digits and hyphens in dot-separated labels. A name whose
// last label starts with a digit would be read as a number by some resolvers, so it
// must be a dotted quad.
bool is_host_name(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  std::string_view last;
  std::string_view rest = text;
  while (true) {
    std::size_t end = rest.find('.');
    std::string_view label = rest.substr(0, end);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!is_letter(c) && !is_digit(c) && c != '-') return false;
    }
    last = label;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return !is_digit(last.front()) || is_dotted_quad(text);
}

// "[...]" holding only hexadecimal digits, colons and dots (no zone, which the
// readers spell differently).
bool is_bracketed_ipv6(std::string_view text) {
  if (text.size() < 4 || text.front() != '[' || text.back() != ']') return false;
  int colons = 0;
  for (char c : text.substr(1, text.size() - 2)) {
    if (c == ':') {
      ++colons;
    } else if (!is_hex_digit(c) && c != '.') {
      return false;
    }
  }
  return colons >= 2;
}

}  // namespace

bool is_usable_proxy(std::string_view proxy) {
  if (proxy.empty()) return true;
  static constexpr std::array<std::string_view, 4> schemes{"http://", "https://", "socks5://", "socks5h://"};
  std::string_view rest;
  for (std::string_view scheme : schemes) {
    if (proxy.substr(0, scheme.size()) == scheme) rest = proxy.substr(scheme.size());
  }
  if (rest.empty()) return false;
  // One closing slash is read alike by all; anything more is a path.
  if (rest.back() == '/') rest.remove_suffix(1);
  // The port is required: without one curl takes 1080 where yt-dlp takes the scheme's.
  std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos || !is_port(rest.substr(colon + 1))) return false;
  std::string_view host = rest.substr(0, colon);
  return is_host_name(host) || is_bracketed_ipv6(host);
}

}  // namespace velmo::platform
