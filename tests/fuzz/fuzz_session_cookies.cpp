// Session cookies from arbitrary bytes: never crashes, keeps only the site's cookies,
// and what it writes as a cookies file reads back the same. Input: Set-Cookie values
// one a line, which are also read as a cookies file.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "account/session_cookies.hpp"

namespace {

using velmo::account::Cookie;

// Writing `cookies` out either fails or reads back as the same cookies.
void round_trips(const std::vector<Cookie>& cookies) {
  const auto file = velmo::account::netscape_cookies_file(cookies);
  if (const auto* text = std::get_if<std::string>(&file)) {
    const auto read = velmo::account::read_netscape_cookies_file(*text);
    const auto* again = std::get_if<std::vector<Cookie>>(&read);
    if (again == nullptr || *again != cookies) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> values;
  for (std::string_view rest = input; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    values.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  const auto cookies = velmo::account::session_cookies_of(values, 1700000000);
  for (const Cookie& cookie : cookies) {
    if (cookie.name.empty() || !cookie.domain.starts_with('.') || !cookie.domain.ends_with(".bilibili.com"))
      std::abort();
    if (velmo::account::cookie_value(cookies, cookie.name) == std::nullopt) std::abort();
  }
  round_trips(cookies);

  const auto file = velmo::account::read_netscape_cookies_file(input);
  if (const auto* read = std::get_if<std::vector<Cookie>>(&file)) round_trips(*read);
  return 0;
}
