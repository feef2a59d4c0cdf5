#pragma once
// The site's session cookies: read from the login answer's Set-Cookie headers, kept
// in a Netscape cookies file (what yt-dlp reads with --cookies), and sent back in a
// Cookie header. Only the session's own cookies for the site's domain are kept.
// Pure functions; never throw on any input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmo::account {

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // ".bilibili.com" or a subdomain, with the leading dot
  std::string path = "/";
  std::int64_t expires = 0;  // seconds since 1970; 0: ends with the session
  bool secure = false;
  bool http_only = false;

  bool operator==(const Cookie&) const = default;
};

struct CookiesError {
  std::string message;  // never holds a cookie's value
};

// The session cookies among `set_cookie_values` (raw Set-Cookie header values).
// A cookie of another name, without a Domain or for a domain outside the site, with
// a character a cookies file cannot hold, or without a name is left out. `now`
// (seconds since 1970) turns a Max-Age into an expiry.
std::vector<Cookie> session_cookies_of(const std::vector<std::string>& set_cookie_values, std::int64_t now);

// The text of a Netscape cookies file holding `cookies`, or an error when a name or
// value holds a tab, CR, LF or NUL (it would make another line or field).
std::variant<std::string, CookiesError> netscape_cookies_file(const std::vector<Cookie>& cookies);

// Every cookie of a Netscape cookies file; a file without the header line or with a
// line that is not seven well-formed fields is an error.
std::variant<std::vector<Cookie>, CookiesError> read_netscape_cookies_file(std::string_view text);

// "name=value; name=value" for a Cookie header.
std::string cookie_header_value(const std::vector<Cookie>& cookies);

// The value of the cookie named `name`, when there is one.
std::optional<std::string> cookie_value(const std::vector<Cookie>& cookies, std::string_view name);

inline constexpr std::string_view kSessionCookie = "SESSDATA";
inline constexpr std::string_view kCsrfCookie = "bili_jct";

}  // namespace velmo::account
