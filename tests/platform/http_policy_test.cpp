// What the HTTPS client refuses or reports before any server answers: portable, so
// that the Windows client is held to the same rules under wine.

#include <gtest/gtest.h>

#include <string>

#include "platform/http_client.hpp"

namespace velmo::platform {
namespace {

struct ProxyCase {
  const char* proxy;
  bool usable;
};

// Each refused form is one that yt-dlp (Python's URL parsing) and libcurl read
// differently, or that carries what must not be stored or shown.
TEST(IsUsableProxy, TakesOnlyFormsBothReadersAgreeOn) {
  const ProxyCase cases[] = {
      {"", true},
      {"http://127.0.0.1:7890", true},
      {"http://127.0.0.1:7890/", true},
      {"https://proxy.example.com:443", true},
      {"socks5://localhost:1080", true},
      {"socks5h://my-proxy.lan:1080", true},
      {"http://[::1]:8080", true},
      {"http://[2001:db8::1]:3128", true},
      {"http://proxy9.example:65535", true},
      // schemes
      {"socks4://127.0.0.1:1080", false},
      {"socks4a://127.0.0.1:1080", false},
      {"ftp://127.0.0.1:21", false},
      {"HTTP://127.0.0.1:8080", false},
      {"127.0.0.1:8080", false},
      {"//127.0.0.1:8080", false},
      {"http:/127.0.0.1:8080", false},
      // the port: required, plain decimal, in range
      {"http://127.0.0.1", false},
      {"http://127.0.0.1:", false},
      {"http://127.0.0.1:0", false},
      {"http://127.0.0.1:65536", false},
      {"http://127.0.0.1:08080", false},
      {"http://127.0.0.1:+80", false},
      {"http://127.0.0.1:80a", false},
      // user information, paths, queries, fragments
      {"http://user:secret@127.0.0.1:8080", false},
      {"http://user@127.0.0.1:8080", false},
      {"http://127.0.0.1:8080/path", false},
      {"http://127.0.0.1:8080//", false},
      {"http://127.0.0.1:8080?x=1", false},
      {"http://127.0.0.1:8080#x", false},
      {"http://127.0.0.1:8080\\", false},
      // white space and control characters anywhere
      {" http://127.0.0.1:8080", false},
      {"http://127.0.0.1:8080 ", false},
      {"http://127.0.0.1 :8080", false},
      {"http://127.0.0.1:8080\n", false},
      {"http://127.0.0.1:8080\t", false},
      {"http://exa\x01mple.com:8080", false},
      // host names
      {"http://:8080", false},
      {"http://exa_mple.com:8080", false},
      {"http://-proxy.example:8080", false},
      {"http://proxy.example.:8080", false},
      {"http://proxy..example:8080", false},
      {"http://%70roxy.example:8080", false},
      {"http://prox\xc3\xbf.example:8080", false},
      // numeric hosts other than a plain dotted quad
      {"http://127.1:8080", false},
      {"http://2130706433:8080", false},
      {"http://0x7f.0.0.1:8080", false},
      {"http://127.0.0.01:8080", false},
      {"http://127.0.0.256:8080", false},
      {"http://1.2.3.4.5:8080", false},
      // IPv6: brackets required, no zone
      {"http://::1:8080", false},
      {"http://[::1%25eth0]:8080", false},
      {"http://[::1]", false},
      {"http://[]:8080", false},
      {"http://[:]:8080", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_usable_proxy(c.proxy), c.usable) << '"' << c.proxy << '"';
  }
  EXPECT_FALSE(is_usable_proxy(std::string("http://127.0.0.1:8080\0", 22)));
}

TEST(HttpClient, RefusesEveryAddressButHttpsBeforeConnecting) {
  HttpClient client;
  for (const char* url : {"http://127.0.0.1:1/", "ftp://127.0.0.1:1/", "file:///etc/passwd", "127.0.0.1:1"}) {
    HttpRequest request;
    request.url = url;
    auto outcome = client.get(request);
    ASSERT_TRUE(std::holds_alternative<HttpError>(outcome)) << url;
    EXPECT_EQ(std::get<HttpError>(outcome).kind, HttpError::Kind::refused_by_policy) << url;
  }
}

TEST(HttpClient, RefusesAProxyThatIsNotUsable) {
  HttpClient client;
  HttpRequest request;
  request.url = "https://127.0.0.1:1/";
  request.proxy = "http://user:secret@127.0.0.1:1";
  auto outcome = client.get(request);
  ASSERT_TRUE(std::holds_alternative<HttpError>(outcome));
  EXPECT_EQ(std::get<HttpError>(outcome).kind, HttpError::Kind::refused_by_policy);
}

// Port 1 on loopback has no listener: the connection is refused at once.
TEST(HttpClient, AClosedPortIsOffline) {
  HttpClient client;
  HttpRequest request;
  request.url = "https://127.0.0.1:1/";
  request.timeout = std::chrono::seconds(10);
  auto outcome = client.get(request);
  ASSERT_TRUE(std::holds_alternative<HttpError>(outcome));
  EXPECT_EQ(std::get<HttpError>(outcome).kind, HttpError::Kind::offline) << std::get<HttpError>(outcome).message;
}

}  // namespace
}  // namespace velmo::platform
