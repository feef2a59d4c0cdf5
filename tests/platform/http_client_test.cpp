// The HTTPS client against the loopback replica of yt-dlp's release host: redirects,
// certificate checks, limits, stopping, progress, proxies, and an environment that
// tries to change whom the client trusts or where it connects; and a form posted to
// the replica of the video site, whose answers set cookies.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http_client.hpp"
#include "support/release_host.hpp"
#include "support/site_login_replica.hpp"
#include "support/temp_folder.hpp"

namespace velmo::platform {
namespace {

using testing::ReleaseHost;
using testing::TempFolder;
using testing::TunnelProxy;
using Kind = HttpError::Kind;

constexpr const char* kLatest = "2026.02.01";
const std::string kRelease = "https://github.com/yt-dlp/yt-dlp/releases";
const std::string kAssetsPrefix = "https://release-assets.githubusercontent.com/github-production-release-asset/";

// Bytes that differ along the whole file, so that a misplaced or lost piece shows.
std::string asset_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

const std::string& program() {
  static const std::string bytes = asset_bytes(200 * 1024);
  return bytes;
}

HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.timeout = std::chrono::seconds(20);
  return request;
}

HttpResponse response_of(const HttpOutcome& outcome) {
  if (const auto* error = std::get_if<HttpError>(&outcome)) {
    ADD_FAILURE() << "error " << static_cast<int>(error->kind) << ": " << error->message;
    return {};
  }
  return std::get<HttpResponse>(outcome);
}

std::optional<HttpError> error_of(const HttpOutcome& outcome) {
  if (const auto* error = std::get_if<HttpError>(&outcome)) return *error;
  return std::nullopt;
}

class HttpClientTest : public ::testing::Test {
 protected:
  static std::filesystem::path releases_with_two(const TempFolder& folder) {
    testing::write_release(folder.path(), "2026.01.01", {{"yt-dlp", "old"}, {"SHA2-256SUMS", "old sums\n"}});
    testing::write_release(folder.path(), kLatest, {{"yt-dlp", program()}, {"SHA2-256SUMS", "sums\n"}});
    return folder.path();
  }

  TempFolder releases_folder_;
  ReleaseHost host_{releases_with_two(releases_folder_),
                    ReleaseHost::Options{"https://mirror.example/yt-dlp/yt-dlp", {}, {}}};
  HttpClient client_{host_.trust()};
};

TEST_F(HttpClientTest, FollowsRedirectsToTheAssetWhereverItIsServed) {
  struct Case {
    std::string url;
    std::vector<std::string> hosts_asked;
  };
  const Case cases[] = {
      {kRelease + "/latest/download/yt-dlp", {"github.com", "github.com", "release-assets.githubusercontent.com"}},
      {kRelease + "/download/" + kLatest + "/yt-dlp", {"github.com", "release-assets.githubusercontent.com"}},
      {"https://mirror.example/yt-dlp/yt-dlp/releases/latest/download/yt-dlp", {"mirror.example", "mirror.example"}},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    const auto response = response_of(client_.get(get(c.url)));
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_TRUE(response.body == program()) << c.url << ": " << response.body.size() << " bytes";
    EXPECT_TRUE(response.location.empty());
    auto requests = host_.requests();
    ASSERT_EQ(requests.size(), seen + c.hosts_asked.size()) << c.url;
    for (std::size_t i = 0; i < c.hosts_asked.size(); ++i) {
      EXPECT_EQ(requests[seen + i].substr(0, requests[seen + i].find(' ')), c.hosts_asked[i]) << c.url;
    }
    seen = requests.size();
  }
  const auto signed_asset = response_of(client_.get(get(kRelease + "/download/" + kLatest + "/yt-dlp")));
  EXPECT_EQ(signed_asset.final_url.rfind(kAssetsPrefix, 0), 0u) << signed_asset.final_url;

  // The assets host serves only the address it signed.
  std::string forged = signed_asset.final_url;
  const auto signature = forged.find("&sig=");
  ASSERT_NE(signature, std::string::npos);
  forged[signature + 5] = forged[signature + 5] == 'A' ? 'B' : 'A';
  EXPECT_EQ(response_of(client_.get(get(forged))).status, 403);
}

TEST_F(HttpClientTest, AnUnfollowedRedirectGivesItsLocation) {
  auto request = get(kRelease + "/latest");
  request.follow_redirects = false;
  const auto response = response_of(client_.get(request));
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(response.location, kRelease + "/tag/" + kLatest);
  EXPECT_EQ(response.final_url, kRelease + "/latest");
}

// The API refuses a request without a User-Agent, as GitHub's does.
TEST_F(HttpClientTest, TheApiAnswersWithTheReleaseAndTheHeadersSent) {
  auto request = get("https://api.github.com/repos/yt-dlp/yt-dlp/releases/latest");
  request.headers = {"Accept: application/vnd.github+json", "X-GitHub-Api-Version: 2022-11-28"};
  const auto response = response_of(client_.get(request));
  EXPECT_EQ(response.status, 200) << response.body;
  EXPECT_NE(response.body.find(std::string("\"tag_name\": \"") + kLatest + "\""), std::string::npos);

  host_.set_control(R"({"api_rate_limited": true})");
  const auto limited = response_of(client_.get(request));
  EXPECT_EQ(limited.status, 403);
  EXPECT_NE(limited.body.find("API rate limit exceeded"), std::string::npos);
}

TEST_F(HttpClientTest, ACertificateNotFromATrustedAuthorityOrForAnotherNameFails) {
  HttpTestTrust system_only = host_.trust();
  system_only.extra_ca_file.clear();
  HttpClient untrusting(system_only);
  auto error = error_of(untrusting.get(get(kRelease + "/latest")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::other) << error->message;

  HttpTestTrust other_name = host_.trust();
  other_name.loopback_hosts.emplace_back("example.org", host_.port());
  HttpClient misnamed(other_name);
  error = error_of(misnamed.get(get("https://example.org/yt-dlp/yt-dlp/releases/latest")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::other) << error->message;
  EXPECT_NE(error->message.find("example.org"), std::string::npos) << error->message;
  EXPECT_TRUE(host_.requests().empty());
}

TEST_F(HttpClientTest, PlainHttpIsRefusedAlsoAsARedirectTarget) {
  auto error = error_of(client_.get(get("http://github.com/yt-dlp/yt-dlp/releases/latest")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::refused_by_policy);
  EXPECT_TRUE(host_.requests().empty());

  host_.set_control(R"({"downgrade_redirects": true})");
  error = error_of(client_.get(get(kRelease + "/latest/download/yt-dlp")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::refused_by_policy) << error->message;
  EXPECT_EQ(host_.requests(), std::vector<std::string>{"github.com /yt-dlp/yt-dlp/releases/latest/download/yt-dlp"});
}

TEST_F(HttpClientTest, MaxBytesEndsALongerBodyWithOrWithoutItsLength) {
  const auto url = kRelease + "/download/" + std::string(kLatest) + "/yt-dlp";
  for (const char* control : {"{}", R"({"faults": {"yt-dlp": "unsized"}})"}) {
    host_.set_control(control);
    auto request = get(url);
    request.max_bytes = program().size();
    EXPECT_TRUE(response_of(client_.get(request)).body == program()) << control;

    request.max_bytes = program().size() - 1;
    std::uint64_t sunk = 0;
    request.body_sink = [&](std::string_view chunk) {
      sunk += chunk.size();
      return true;
    };
    auto error = error_of(client_.get(request));
    ASSERT_TRUE(error) << control;
    EXPECT_EQ(error->kind, Kind::too_large) << control << ": " << error->message;
    EXPECT_LE(sunk, request.max_bytes) << control;
  }
}

TEST_F(HttpClientTest, ABodyCutShortIsAnErrorNotAResponse) {
  for (const char* fault : {"truncate", "reset"}) {
    host_.set_control(std::string(R"({"faults": {"yt-dlp": ")") + fault + "\"}}");
    auto error = error_of(client_.get(get(kRelease + "/latest/download/yt-dlp")));
    ASSERT_TRUE(error) << fault;
    EXPECT_EQ(error->kind, Kind::other) << fault << ": " << error->message;
  }
}

TEST_F(HttpClientTest, TheSinkTakesTheBodyInOrderAndItsRefusalEndsTheTransfer) {
  auto request = get(kRelease + "/latest/download/yt-dlp");
  std::string sunk;
  request.body_sink = [&](std::string_view chunk) {
    sunk.append(chunk);
    return true;
  };
  const auto response = response_of(client_.get(request));
  EXPECT_TRUE(response.body.empty());
  EXPECT_TRUE(sunk == program());

  std::size_t calls = 0;
  request.body_sink = [&](std::string_view) { return ++calls < 2; };
  auto error = error_of(client_.get(request));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::sink_failed) << error->message;
  EXPECT_EQ(calls, 2u);
}

TEST_F(HttpClientTest, ProgressCountsUpToTheAnnouncedTotal) {
  host_.set_control(R"({"rate": 400000})");
  auto request = get(kRelease + "/latest/download/yt-dlp");
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> calls;
  request.progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
    calls.emplace_back(received, total);
  };
  response_of(client_.get(request));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().first, program().size());
  EXPECT_EQ(calls.back().second, std::optional<std::uint64_t>(program().size()));
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1].first, calls[i].first);
}

TEST_F(HttpClientTest, AStopEndsAStalledTransferAndAnyTransferNotYetStarted) {
  // 200 KiB at 2 KiB a second would take 100 s.
  host_.set_control(R"({"rate": 2048})");
  StopRequest stop;
  auto request = get(kRelease + "/latest/download/yt-dlp");
  request.timeout = std::chrono::seconds(120);
  request.stop = &stop;
  request.progress = [&](std::uint64_t received, std::optional<std::uint64_t>) {
    if (received > 0) stop.request();
  };
  auto error = error_of(client_.get(request));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::stopped) << error->message;

  const auto asked = host_.requests().size();
  error = error_of(client_.get(request));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::stopped) << error->message;
  EXPECT_EQ(host_.requests().size(), asked);
}

TEST_F(HttpClientTest, TheWholeTransferTimeoutCountsAsOffline) {
  host_.set_control(R"({"rate": 2048})");
  auto request = get(kRelease + "/latest/download/yt-dlp");
  request.timeout = std::chrono::seconds(1);
  auto error = error_of(client_.get(request));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, Kind::offline) << error->message;
}

// Without loopback hosts the names reach the proxy, as they would on a real network.
TEST_F(HttpClientTest, TheRequestsProxyCarriesEveryConnection) {
  TunnelProxy proxy(host_.port());
  HttpTestTrust names_only = host_.trust();
  names_only.loopback_hosts.clear();
  HttpClient client(names_only);
  const std::map<std::string, std::string> kinds{{"http", "CONNECT"}, {"socks5h", "SOCKS5"}};
  std::size_t seen = 0;
  for (const auto& [scheme, kind] : kinds) {
    auto request = get(kRelease + "/latest/download/yt-dlp");
    request.proxy = scheme + "://127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_TRUE(response_of(client.get(request)).body == program()) << scheme;
    auto tunnels = proxy.tunnels();
    ASSERT_GE(tunnels.size(), seen + 2) << scheme;
    EXPECT_EQ(tunnels[seen], kind + " github.com:443");
    EXPECT_EQ(tunnels.back(), kind + " release-assets.githubusercontent.com:443");
    seen = tunnels.size();
  }
}

// Sets variables for the test's life and puts back what was there.
class Environment {
 public:
  void set(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(HttpClientTest, TheEnvironmentChangesNeitherTrustNorRoute) {
  TunnelProxy hostile_proxy(host_.port());
  const std::string proxy = "http://127.0.0.1:" + std::to_string(hostile_proxy.port());
  Environment environment;
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    environment.set(name, proxy);
  }
  environment.set("NO_PROXY", "*");
  environment.set("no_proxy", "*");
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) environment.set(name, host_.ca_file().string());

  // Directly, whatever the proxy variables say.
  HttpClient client(host_.trust());
  EXPECT_TRUE(response_of(client.get(get(kRelease + "/latest/download/yt-dlp"))).body == program());
  EXPECT_TRUE(hostile_proxy.tunnels().empty());

  // The test CA named by the variables is not trusted.
  HttpTestTrust system_only = host_.trust();
  system_only.extra_ca_file.clear();
  HttpClient untrusting(system_only);
  EXPECT_TRUE(error_of(untrusting.get(get(kRelease + "/latest"))));

  // The request's proxy is used even though NO_PROXY exempts every host.
  TunnelProxy chosen_proxy(host_.port());
  auto request = get(kRelease + "/latest/download/yt-dlp");
  request.proxy = "http://127.0.0.1:" + std::to_string(chosen_proxy.port());
  EXPECT_TRUE(response_of(client.get(request)).body == program());
  EXPECT_FALSE(chosen_proxy.tunnels().empty());
  EXPECT_TRUE(hostile_proxy.tunnels().empty());
}

// The site replica answers a form only when it arrives as a POST body, and sets its
// session cookies with one Set-Cookie header each.
TEST(HttpClientSite, PostsAFormAndKeepsEverySetCookieValue) {
  testing::SiteLoginReplica site;
  HttpClient client(site.trust());
  auto generated = response_of(client.get(get("https://passport.bilibili.com/x/passport-login/web/qrcode/generate")));
  const std::string marker = "\"qrcode_key\": \"";
  const std::size_t at = generated.body.find(marker);
  ASSERT_NE(at, std::string::npos) << generated.body;
  const std::string key = generated.body.substr(at + marker.size(), 32);
  EXPECT_TRUE(generated.set_cookies.empty());
  HttpResponse polled;
  for (int poll = 0; poll < 3; ++poll) {
    polled = response_of(
        client.get(get("https://passport.bilibili.com/x/passport-login/web/qrcode/poll?qrcode_key=" + key)));
  }
  ASSERT_EQ(polled.set_cookies.size(), 5u) << polled.body;
  EXPECT_TRUE(polled.set_cookies[0].starts_with("SESSDATA=")) << polled.set_cookies[0];
  EXPECT_NE(polled.set_cookies[0].find("; Domain=.bilibili.com;"), std::string::npos);
  EXPECT_TRUE(polled.set_cookies[1].starts_with("bili_jct=")) << polled.set_cookies[1];
  const std::string session = polled.set_cookies[0].substr(0, polled.set_cookies[0].find(';'));
  const std::string csrf = polled.set_cookies[1].substr(9, polled.set_cookies[1].find(';') - 9);

  HttpRequest logout = get("https://passport.bilibili.com/login/exit/v2");
  logout.headers.push_back("Cookie: " + session);
  auto refused = response_of(client.post_form(logout, "biliCSRF=wrong"));
  EXPECT_NE(refused.body.find("\"code\": -111"), std::string::npos) << refused.body;
  auto ended = response_of(client.post_form(logout, "biliCSRF=" + csrf));
  EXPECT_NE(ended.body.find("\"code\": 0"), std::string::npos) << ended.body;
  // A GET of the same address is not a logout.
  EXPECT_EQ(response_of(client.get(logout)).status, 404);
}

}  // namespace
}  // namespace velmo::platform
