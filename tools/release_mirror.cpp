/*
 * Accepts or refuses a mirror address by cutting it at the first slash and the first colon after
 * the scheme, then holding host, port and path each to its own character set. Nothing is decoded
 * or rewritten, and the first piece that fails settles the answer.
 */
#include "tools/release_mirror.hpp"

#include <algorithm>

namespace velmo {
namespace {

bool is_plain_url_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_' || c == '~' || c == '/' || c == '%';
}

bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

bool is_usable_release_mirror(std::string_view address) {
  constexpr std::string_view scheme = "https://";
  if (address.substr(0, scheme.size()) != scheme) return false;
  std::string_view rest = address.substr(scheme.size());
  const auto slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  const auto colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty() || host.front() == '.' || host.front() == '-' ||
      !std::all_of(host.begin(), host.end(), is_host_character))
    return false;
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.front() == '0' ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
  }
  // An empty path passes, since all_of holds for no characters.
  return path.find("..") == std::string_view::npos && std::all_of(path.begin(), path.end(), is_plain_url_character);
}

}  // namespace velmo
