// The session cookies from Set-Cookie headers to a Netscape cookies file and back:
// which cookies are kept, what a file may not hold, and what a broken file is.

#include "account/session_cookies.hpp"

#include <gtest/gtest.h>

namespace velmo::account {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

TEST(SessionCookies, KeepsOnlyTheSessionCookiesOfTheSite) {
  struct Case {
    const char* header;
    bool kept;
  };
  const Case cases[] = {
      {"SESSDATA=abc%2C1; Path=/; Domain=.bilibili.com; Expires=Mon, 14 Jun 2027 10:02:09 GMT; HttpOnly; Secure", true},
      {"bili_jct=x; Domain=bilibili.com", true},                 // no leading dot: the same domain
      {"sid=x; domain=PASSPORT.Bilibili.COM", true},             // a subdomain, any case
      {"buvid3=x; Domain=.bilibili.com", false},                 // not a session cookie
      {"SESSDATA=x; Domain=.evilbilibili.com", false},           // only ends like the site
      {"SESSDATA=x; Domain=.bilibili.com.evil.example", false},  // the site as a subdomain elsewhere
      {"SESSDATA=x; Domain=evil\t.bilibili.com", false},         // a tab would make another field
      {"SESSDATA=x; Path=/", false},                             // host-only: the login host's alone
      {"SESSDATA=a\tb; Domain=.bilibili.com", false},            // a value a cookies file cannot hold
      {"SESSDATA; Domain=.bilibili.com", false},                 // no value at all
      {"=x; Domain=.bilibili.com", false},                       // no name
      {"SESSDATA=x; Domain=.bilibili.com; Max-Age=0", false},    // already gone
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_cookies_of({c.header}, kNow).size(), c.kept ? 1u : 0u) << c.header;
  }
}

TEST(SessionCookies, ReadsEveryAttributeAndMaxAgeWinsOverExpires) {
  auto cookies = session_cookies_of(
      {"SESSDATA=abc%2C1*x; Path=/; Domain=.bilibili.com; Expires=Mon, 14 Jun 2027 10:02:09 GMT; HttpOnly; Secure",
       "bili_jct=0123; Domain=.bilibili.com; Path=/x; expires=Tue, 01-Jan-2030 00:00:00 GMT; Max-Age=60",
       "DedeUserID=1; Domain=.bilibili.com; Expires=not a date"},
      kNow);
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(cookies[0], (Cookie{"SESSDATA", "abc%2C1*x", ".bilibili.com", "/", 1812967329, true, true}));
  EXPECT_EQ(cookies[1], (Cookie{"bili_jct", "0123", ".bilibili.com", "/x", kNow + 60, false, false}));
  EXPECT_EQ(cookies[2].expires, 0);  // an unreadable date: a cookie of the session
}

TEST(SessionCookies, ALaterCookieOfTheSameNameReplacesTheEarlier) {
  auto cookies = session_cookies_of({"SESSDATA=old; Domain=.bilibili.com", "SESSDATA=new; Domain=.bilibili.com"}, kNow);
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].value, "new");
}

TEST(SessionCookies, AFileReadsBackAsItWasWritten) {
  const std::vector<Cookie> cookies{{"SESSDATA", "abc%2C1*x", ".bilibili.com", "/", 1812967329, true, true},
                                    {"bili_jct", "0123", ".bilibili.com", "/", 0, false, false},
                                    {"sid", "", ".bilibili.com", "/x", 5, false, false}};
  auto text = netscape_cookies_file(cookies);
  ASSERT_TRUE(std::holds_alternative<std::string>(text));
  EXPECT_EQ(std::get<std::string>(text),
            "# Netscape HTTP Cookie File\n"
            "#HttpOnly_.bilibili.com\tTRUE\t/\tTRUE\t1812967329\tSESSDATA\tabc%2C1*x\n"
            ".bilibili.com\tTRUE\t/\tFALSE\t0\tbili_jct\t0123\n"
            ".bilibili.com\tTRUE\t/x\tFALSE\t5\tsid\t\n");
  auto read = read_netscape_cookies_file(std::get<std::string>(text));
  ASSERT_TRUE(std::holds_alternative<std::vector<Cookie>>(read));
  EXPECT_EQ(std::get<std::vector<Cookie>>(read), cookies);
  EXPECT_EQ(cookie_header_value(cookies), "SESSDATA=abc%2C1*x; bili_jct=0123; sid=");
  EXPECT_EQ(cookie_value(cookies, "bili_jct"), "0123");
  EXPECT_EQ(cookie_value(cookies, "DedeUserID"), std::nullopt);
}

TEST(SessionCookies, AValueThatWouldBreakTheFileIsRefused) {
  for (const std::string& hostile :
       {std::string("a\tb"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    EXPECT_TRUE(std::holds_alternative<CookiesError>(
        netscape_cookies_file({{"SESSDATA", hostile, ".bilibili.com", "/", 0, false, false}})));
    EXPECT_TRUE(std::holds_alternative<CookiesError>(
        netscape_cookies_file({{hostile, "x", ".bilibili.com", "/", 0, false, false}})));
    const auto error = netscape_cookies_file({{"SESSDATA", hostile, ".bilibili.com", "/", 0, false, false}});
    EXPECT_EQ(std::get<CookiesError>(error).message.find(hostile), std::string::npos);
  }
}

TEST(SessionCookies, ABrokenFileIsAnError) {
  const std::string header = "# Netscape HTTP Cookie File\n";
  const std::string broken[] = {
      "",
      ".bilibili.com\tTRUE\t/\tFALSE\t0\tSESSDATA\tx\n",  // no header line
      header + ".bilibili.com\tTRUE\t/\tFALSE\t0\tSESSDATA\n",
      header + ".bilibili.com\tTRUE\t/\tFALSE\t0\tSESSDATA\tx\textra\n",
      header + ".bilibili.com\tyes\t/\tFALSE\t0\tSESSDATA\tx\n",
      header + ".bilibili.com\tTRUE\t/\tFALSE\tsoon\tSESSDATA\tx\n",
      header + ".bilibili.com\tTRUE\t/\tFALSE\t-1\tSESSDATA\tx\n",
      header + ".bilibili.com\tTRUE\t/\tFALSE\t0\t\tx\n",
      header + "\tTRUE\t/\tFALSE\t0\tSESSDATA\tx\n",
      header + std::string("\0\0\0", 3),
  };
  for (const auto& text : broken) {
    EXPECT_TRUE(std::holds_alternative<CookiesError>(read_netscape_cookies_file(text))) << text;
  }
  // Comments, blank lines and Windows line ends are part of the format.
  auto fine =
      read_netscape_cookies_file(header + "# a comment\r\n\r\n.bilibili.com\tTRUE\t/\tFALSE\t0\tSESSDATA\tx\r\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<Cookie>>(fine));
  EXPECT_EQ(std::get<std::vector<Cookie>>(fine).size(), 1u);
}

}  // namespace
}  // namespace velmo::account
