/*
 * Turns Set-Cookie headers into the session's cookies, and those into a cookies file, back again,
 * and into a Cookie header. On the way in, cookie_of is strict about what would make a cookie
 * wrong for the site (name, value, domain) and passes over other attributes it cannot read.
 * netscape_cookies_file and read_netscape_cookies_file agree on a header line and seven
 * tab-separated fields, so storable must hold for the text that is written. The time now is passed
 * in, so the results depend on the arguments alone.
 */
#include "account/session_cookies.hpp"

#include <array>
#include <charconv>
#include <limits>

namespace velmo::account {
namespace {

constexpr std::array<std::string_view, 5> kSessionNames{"SESSDATA", "bili_jct", "DedeUserID", "DedeUserID__ckMd5",
                                                        "sid"};
constexpr std::string_view kSiteDomain = "bilibili.com";
constexpr std::string_view kFileHeader = "# Netscape HTTP Cookie File";
// curl and yt-dlp mark an HttpOnly cookie by this prefix on its domain.
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// The length 4 keeps the NUL in the set; a view made from the literal alone would end before it.
bool storable(std::string_view text) { return text.find_first_of(std::string_view("\t\r\n\0", 4)) == text.npos; }

bool is_session_name(std::string_view name) {
  for (auto known : kSessionNames) {
    if (name == known) return true;
  }
  return false;
}

// The domain with its leading dot when it is the site's or one of its subdomains.
std::optional<std::string> site_domain(std::string_view attribute) {
  std::string domain = lowered(trimmed(attribute));
  if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
  for (char c : domain) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return std::nullopt;
  }
  const bool site = domain == kSiteDomain || (domain.size() > kSiteDomain.size() + 1 && domain.ends_with(kSiteDomain) &&
                                              domain[domain.size() - kSiteDomain.size() - 1] == '.');
  if (!site) return std::nullopt;
  return "." + domain;
}

// The whole text must be the number: 12x, a leading space or plus sign, an overflow and an empty
// text give nothing.
template <typename Number>
std::optional<Number> number_of(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years run from March here, so 29 February falls at the end and needs no case of its own.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // Days since 1 March: for 9 June the month index is 3, (459 + 2) / 5 = 92 days of March to May,
  // and 8 more make 100.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era is 400 years or 146097 days, and 719468 moves day 0 to 1970: 1970-01-01 gives 4 *
  // 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// An HTTP date as cookies carry it ("Wed, 09 Jun 2027 10:18:14 GMT", also with
// dashes between day, month and year), in seconds since 1970.
std::optional<std::int64_t> http_date(std::string_view text) {
  constexpr std::array<std::string_view, 12> month_names{"jan", "feb", "mar", "apr", "may", "jun",
                                                         "jul", "aug", "sep", "oct", "nov", "dec"};
  std::optional<unsigned> day;
  std::optional<unsigned> month;
  std::optional<std::int64_t> year;
  std::optional<std::int64_t> clock;
  std::size_t start = 0;
  while (start < text.size()) {
    // Splitting at dashes as well makes both spellings the same tokens; two separators in a row
    // give an empty token, skipped below.
    const std::size_t end = std::min(text.find_first_of(" ,-", start), text.size());
    const std::string_view token = text.substr(start, end - start);
    start = end + 1;
    if (token.empty()) continue;
    if (!clock && token.size() == 8 && token[2] == ':' && token[5] == ':') {
      const auto hours = number_of<unsigned>(token.substr(0, 2));
      const auto minutes = number_of<unsigned>(token.substr(3, 2));
      const auto seconds = number_of<unsigned>(token.substr(6, 2));
      if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 60) return std::nullopt;
      clock = *hours * 3600 + *minutes * 60 + *seconds;
    } else if (const auto value = number_of<unsigned>(token)) {
      if (!day && token.size() <= 2) {
        day = *value;
      } else if (!year && token.size() == 4) {
        year = *value;
      } else {
        // A number that is neither the day nor a four-digit year, such as 27 for 2027, makes the
        // date unreadable.
        return std::nullopt;
      }
    } else if (!month && token.size() >= 3) {
      for (std::size_t i = 0; i < month_names.size(); ++i) {
        // Weekday names come through here too and match no month; GMT comes after the month and is
        // passed over.
        if (same_letters(token.substr(0, 3), month_names[i])) month = static_cast<unsigned>(i + 1);
      }
    }
  }
  if (!day || !month || !year || !clock || *day < 1 || *day > 31 || *year < 1970) return std::nullopt;
  // 9 June 2027 10:18:14 is day 20978: 20978 * 86400 + 37094 = 1812536294.
  return days_from_civil(*year, *month, *day) * 86400 + *clock;
}

std::optional<Cookie> cookie_of(std::string_view header, std::int64_t now) {
  const std::size_t first_end = std::min(header.find(';'), header.size());
  const std::string_view pair = header.substr(0, first_end);
  const std::size_t equals = pair.find('=');
  if (equals == pair.npos) return std::nullopt;
  Cookie cookie;
  cookie.name = std::string(trimmed(pair.substr(0, equals)));
  cookie.value = std::string(trimmed(pair.substr(equals + 1)));
  if (cookie.name.empty() || !is_session_name(cookie.name) || !storable(cookie.value)) return std::nullopt;

  std::optional<std::int64_t> max_age;
  std::string_view rest = header.substr(first_end);
  while (!rest.empty()) {
    // Each round begins on the ';' that the one before stopped at.
    rest.remove_prefix(1);
    const std::size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view attribute = rest.substr(0, end);
    rest.remove_prefix(end);
    const std::size_t split = attribute.find('=');
    // An attribute without '=', such as Secure, has split at npos, so the whole of it is the key.
    const std::string_view key = trimmed(attribute.substr(0, split));
    const std::string_view value = split == attribute.npos ? std::string_view() : trimmed(attribute.substr(split + 1));
    if (same_letters(key, "domain")) {
      auto domain = site_domain(value);
      if (!domain) return std::nullopt;
      cookie.domain = std::move(*domain);
    } else if (same_letters(key, "path")) {
      if (!value.empty() && value.front() == '/' && storable(value)) cookie.path = std::string(value);
    } else if (same_letters(key, "expires")) {
      // An unreadable date leaves expires as it was, at first 0 for a session cookie.
      if (auto when = http_date(value)) cookie.expires = *when;
    } else if (same_letters(key, "max-age")) {
      // An unreadable Max-Age empties max_age, so Expires counts.
      max_age = number_of<std::int64_t>(value);
    } else if (same_letters(key, "secure")) {
      cookie.secure = true;
    } else if (same_letters(key, "httponly")) {
      cookie.http_only = true;
    }
  }
  // A host-only cookie would belong to the login host alone, not to the site.
  if (cookie.domain.empty()) return std::nullopt;
  // Max-Age wins over Expires; zero or less means the cookie is already gone.
  if (max_age) {
    if (*max_age <= 0) return std::nullopt;
    // Tested before adding, because signed overflow is undefined. An age too large for the sum
    // makes a session cookie.
    cookie.expires = *max_age > std::numeric_limits<std::int64_t>::max() - now ? 0 : now + *max_age;
  }
  return cookie;
}

std::optional<bool> flag_of(std::string_view text) {
  if (text == "TRUE") return true;
  if (text == "FALSE") return false;
  return std::nullopt;
}

}  // namespace

std::vector<Cookie> session_cookies_of(const std::vector<std::string>& set_cookie_values, std::int64_t now) {
  std::vector<Cookie> cookies;
  for (const auto& header : set_cookie_values) {
    auto cookie = cookie_of(header, now);
    if (!cookie) continue;
    // A later cookie of the same name, domain and path replaces the earlier one.
    std::erase_if(cookies, [&](const Cookie& kept) {
      return kept.name == cookie->name && kept.domain == cookie->domain && kept.path == cookie->path;
    });
    cookies.push_back(std::move(*cookie));
  }
  return cookies;
}

std::variant<std::string, CookiesError> netscape_cookies_file(const std::vector<Cookie>& cookies) {
  std::string text(kFileHeader);
  text += '\n';
  for (const auto& cookie : cookies) {
    if (cookie.name.empty() || !storable(cookie.name) || !storable(cookie.value) || !storable(cookie.domain) ||
        !storable(cookie.path) || cookie.domain.empty()) {
      return CookiesError{"a cookie cannot be written to a cookies file"};
    }
    if (cookie.http_only) text += kHttpOnlyPrefix;
    text += cookie.domain;
    // The second field says whether subdomains get the cookie, which is what the leading dot
    // means.
    text += cookie.domain.front() == '.' ? "\tTRUE\t" : "\tFALSE\t";
    text += cookie.path;
    text += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    text += std::to_string(cookie.expires);
    text += '\t';
    text += cookie.name;
    text += '\t';
    text += cookie.value;
    text += '\n';
  }
  return text;
}

std::variant<std::vector<Cookie>, CookiesError> read_netscape_cookies_file(std::string_view text) {
  std::vector<Cookie> cookies;
  bool header_seen = false;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // A last line without a newline has end == size, and removing end + 1 characters would go past
    // the view.
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!header_seen) {
      if (line != kFileHeader) return CookiesError{"not a Netscape cookies file"};
      header_seen = true;
      continue;
    }
    Cookie cookie;
    // Must come before the test for '#', which would skip an HttpOnly cookie as a comment.
    if (line.starts_with(kHttpOnlyPrefix)) {
      cookie.http_only = true;
      line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.empty() || line.front() == '#') {
      continue;
    }
    std::array<std::string_view, 7> fields;
    std::size_t count = 0;
    // start <= size lets an empty last field count: after a sixth tab at the line's end start
    // equals the size, and the value is empty. Counting stops at 8, enough to show one field too
    // many.
    for (std::size_t start = 0; start <= line.size() && count < fields.size() + 1;) {
      const std::size_t tab = std::min(line.find('\t', start), line.size());
      if (count < fields.size()) fields[count] = line.substr(start, tab - start);
      ++count;
      start = tab + 1;
    }
    const std::string broken = "line " + std::to_string(number) + " of the cookies file is broken";
    if (count != fields.size()) return CookiesError{broken};
    const auto subdomains = flag_of(fields[1]);
    const auto secure = flag_of(fields[3]);
    const auto expires = number_of<std::int64_t>(fields[4]);
    // An empty value is accepted. The subdomain flag is only checked for form; writing derives it
    // again from the domain.
    if (fields[0].empty() || !subdomains || fields[2].empty() || !secure || !expires || *expires < 0 ||
        fields[5].empty()) {
      return CookiesError{broken};
    }
    cookie.domain = std::string(fields[0]);
    cookie.path = std::string(fields[2]);
    cookie.secure = *secure;
    cookie.expires = *expires;
    cookie.name = std::string(fields[5]);
    cookie.value = std::string(fields[6]);
    cookies.push_back(std::move(cookie));
  }
  if (!header_seen) return CookiesError{"not a Netscape cookies file"};
  return cookies;
}

// Domain, path and expiry are not looked at; choosing the cookies is up to the caller.
std::string cookie_header_value(const std::vector<Cookie>& cookies) {
  std::string header;
  for (const auto& cookie : cookies) {
    if (!header.empty()) header += "; ";
    header += cookie.name;
    header += '=';
    header += cookie.value;
  }
  return header;
}

// The first match wins, so with the same name for two domains the order decides.
std::optional<std::string> cookie_value(const std::vector<Cookie>& cookies, std::string_view name) {
  for (const auto& cookie : cookies) {
    if (cookie.name == name) return cookie.value;
  }
  return std::nullopt;
}

}  // namespace velmo::account
