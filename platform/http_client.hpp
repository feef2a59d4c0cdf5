#pragma once
// HTTPS requests for the program's own downloads (libcurl on Linux), with the
// system's certificate checks always on. Plain http:// and other schemes are refused,
// also as a redirect target.
//
// Threads: an HttpClient may be used from any one thread at a time; get and
// post_form block for as long as the transfer runs, so never call them on the UI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/process.hpp"

namespace velmo::platform {

// What a test adds so that the client reaches a loopback replica: a CA certificate
// trusted besides the system's, and host names answered by 127.0.0.1:port. The
// program itself never sets it, and nothing outside the code can.
struct HttpTestTrust {
  std::string extra_ca_file;
  std::vector<std::pair<std::string, int>> loopback_hosts;  // host name, port
};

struct HttpRequest {
  std::string url;  // https:// only
  // "" for a direct connection; else a proxy that is_usable_proxy takes, as the user
  // set it. The environment's proxy variables are never read.
  std::string proxy;
  bool follow_redirects = true;                             // up to 10, https only
  std::uint64_t max_bytes = 16u << 20;                      // a longer body fails the request
  std::chrono::seconds timeout = std::chrono::seconds(60);  // whole transfer
  std::vector<std::string> headers;                         // "Name: value"
  // Bytes received so far and the total when the server said it. Called on the
  // calling thread.
  std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> progress;
  // Receives the body as it arrives instead of HttpResponse::body; false stops the
  // transfer with an error (for example a full disk).
  std::function<bool(std::string_view chunk)> body_sink;
  const StopRequest* stop = nullptr;  // ends the transfer with an error once requested
};

struct HttpResponse {
  long status = 0;
  std::string final_url;  // after redirects
  std::string location;   // an unfollowed redirect's Location, made absolute; else empty
  std::string body;       // empty when a body_sink took it
  // The raw values of the last answer's Set-Cookie headers, in order (a redirect's
  // are not kept).
  std::vector<std::string> set_cookies;
};

struct HttpError {
  enum class Kind { offline, refused_by_policy, too_large, stopped, sink_failed, other };
  Kind kind = Kind::other;
  std::string message;  // the library's own text, for the log line and the page's detail
};

using HttpOutcome = std::variant<HttpResponse, HttpError>;

class HttpClient {
 public:
  HttpClient();
  explicit HttpClient(HttpTestTrust trust);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Any status is a response; only a failure to get one is an error.
  HttpOutcome get(const HttpRequest& request);
  // A POST of `form` (already application/x-www-form-urlencoded) as the body.
  HttpOutcome post_form(const HttpRequest& request, std::string_view form);

 private:
  // `form`: the POST body, or null for a GET.
  HttpOutcome perform(const HttpRequest& request, const std::string_view* form);

  struct State;
  std::unique_ptr<State> state_;
};

// Whether `proxy` is a proxy address the client and yt-dlp both read alike: empty, or
// http://, https://, socks5:// or socks5h:// with a host (an ASCII name, a dotted
// quad or a bracketed IPv6 address) and a port, then at most one "/"; no user
// information, path, query or white space. The port is required because curl and
// yt-dlp default to different ones.
bool is_usable_proxy(std::string_view proxy);

}  // namespace velmo::platform
