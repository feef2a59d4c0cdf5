#include "platform/http_client.hpp"

// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/windows/system_error_text.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmo::platform {
namespace {

using Kind = HttpError::Kind;

// Locals are destroyed in reverse order, so the request closes before its connection, and that
// before the session.
struct InternetCloser {
  void operator()(void* handle) const noexcept { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

constexpr DWORD kMaxRedirects = 10;
// A read that waits longer than this for a byte ends the transfer (a stalled server).
constexpr std::chrono::milliseconds kStallLimit = std::chrono::seconds(30);
constexpr std::size_t kReadSize = 64 * 1024;

bool starts_with_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

HttpError error_of(DWORD code) {
  std::string message = windows::system_error_text(code);
  // A text that only gives the number as a Windows error is reworded to name WinHTTP, with the
  // same code.
  if (message.rfind("Windows error ", 0) == 0) message = "WinHTTP error " + std::to_string(code);
  // Failing to resolve, connect or answer in time counts as being offline; every other code is an
  // error of another kind.
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_TIMEOUT:
      return {Kind::offline, std::move(message)};
    default:
      return {Kind::other, std::move(message)};
  }
}

// Call it straight after the failed call, before another API call can change the thread's last
// error.
HttpError last_error() { return error_of(::GetLastError()); }

// Asks twice: the first call fails on purpose and gives the size in bytes with the terminator, the
// second fills the buffer and gives the size without it. For "abc" that is 8 bytes, then 6, so the
// text is cut to 3 characters. An absent header gives nothing.
std::optional<std::wstring> header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

// Every value of a header that may come more than once, in order.
std::vector<std::string> all_values(HINTERNET request, DWORD which) {
  std::vector<std::string> values;
  for (DWORD index = 0;;) {
    // WinHTTP moves the index it is handed on to the next value, so the size query works on a
    // copy.
    DWORD asked = index;
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size, &asked);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) break;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    // Both calls must ask for the same value, so the copy is set back before the second.
    asked = index;
    if (!::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, &asked)) break;
    value.resize(size / sizeof(wchar_t));
    values.push_back(windows::to_utf8(value));
    // An index that did not move would read the same value for ever.
    if (asked == index) break;
    index = asked;
  }
  return values;
}

std::optional<std::uint64_t> content_length(HINTERNET request) {
  auto text = header(request, WINHTTP_QUERY_CONTENT_LENGTH);
  // Nineteen digits always fit in 64 bits, so the sum below cannot overflow. A longer, empty or
  // non-numeric length counts as unknown.
  if (!text || text->empty() || text->size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : *text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return value;
}

std::string current_url(HINTERNET request) {
  DWORD size = 0;
  ::WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &size);
  if (size == 0) return {};
  std::wstring url(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size)) return {};
  // Cuts at the first NUL, so a terminator counted in the size does not end up in the text.
  url.resize(std::wcslen(url.c_str()));
  return windows::to_utf8(url);
}

// A Location made absolute against `base` (an https:// address) when it names a path only.
std::string absolute_location(const std::string& location, const std::string& base) {
  // A full address, or one starting with "//" that names its own host, is returned as it came.
  if (location.empty() || location.front() != '/' || location.rfind("//", 0) == 0) return location;
  const std::size_t authority_end = base.find('/', std::string_view("https://").size());
  return base.substr(0, authority_end) + location;
}

bool set_number(HINTERNET handle, DWORD option, DWORD value) {
  return ::WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

DWORD milliseconds_left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Never 0, which WinHTTP takes as no limit. With 45 s left the result is 30000, with 200 ms left
  // it is 200, and past the deadline it is 1.
  return static_cast<DWORD>(std::clamp<long long>(left.count(), 1, kStallLimit.count()));
}

}  // namespace

// WinHTTP trusts the system's store alone and connects where the name resolves, so a
// test's trust has no hold here; the state stays empty.
struct HttpClient::State {
  bool test_trust = false;
};

HttpClient::HttpClient() : HttpClient(HttpTestTrust{}) {}

HttpClient::HttpClient(HttpTestTrust trust) : state_(std::make_unique<State>()) {
  // Remembered so that perform can refuse such a client instead of quietly ignoring the trust it
  // was given.
  state_->test_trust = !trust.extra_ca_file.empty() || !trust.loopback_hosts.empty();
}

HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::get(const HttpRequest& request) { return perform(request, nullptr); }

HttpOutcome HttpClient::post_form(const HttpRequest& request, std::string_view form) { return perform(request, &form); }

// A null form means GET; an empty form that is not null is still a POST.
HttpOutcome HttpClient::perform(const HttpRequest& request, const std::string_view* form) {
  if (!starts_with_https(request.url)) return HttpError{Kind::refused_by_policy, "only https:// addresses are fetched"};
  if (!is_usable_proxy(request.proxy)) return HttpError{Kind::refused_by_policy, "unusable proxy: " + request.proxy};
  if (request.proxy.rfind("http://", 0) != 0 && !request.proxy.empty()) {
    return HttpError{Kind::other, "WinHTTP carries only http:// proxies"};
  }
  if (state_->test_trust) return HttpError{Kind::other, "a test's trust needs the libcurl client"};
  if (request.stop != nullptr && request.stop->requested()) return HttpError{Kind::stopped, "stopped"};
  // Counted from here, so connecting and sending use up part of the time left for the body.
  const auto deadline = std::chrono::steady_clock::now() + request.timeout;

  std::wstring url = windows::to_wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 asks for a pointer into `url` instead of a copy. The parts therefore have no
  // terminators of their own, and `url` must outlive them.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return last_error();
  // Checks the scheme again as WinHTTP parsed it, since that parse decides where the request goes.
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return HttpError{Kind::refused_by_policy, "not an https:// address"};
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The extra part holds the query with its question mark: "/a" and "?b=1" make "/a?b=1".
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  std::wstring proxy_name;
  if (!request.proxy.empty()) {
    std::string_view proxy = request.proxy;
    if (proxy.back() == '/') proxy.remove_suffix(1);
    proxy_name = windows::to_wide(proxy);
  }
  const std::wstring agent = L"Velmo/" + windows::to_wide(VELMO_VERSION);
  Internet session(
      ::WinHttpOpen(agent.c_str(), proxy_name.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                    proxy_name.empty() ? WINHTTP_NO_PROXY_NAME : proxy_name.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return last_error();
  // The same limit goes to resolving, connecting, sending and receiving, each on its own, and is
  // at most the stall limit.
  const int wait = static_cast<int>(milliseconds_left(deadline));
  if (!::WinHttpSetTimeouts(session.get(), wait, wait, wait, wait)) return last_error();
  Internet connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return last_error();
  Internet handle(::WinHttpOpenRequest(connection.get(), form != nullptr ? L"POST" : L"GET", path.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!handle) return last_error();
  HINTERNET web = handle.get();
  // Never from https to http; a refused hop comes back as the redirect itself.
  const DWORD policy = request.follow_redirects ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP
                                                : WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  // Both options must be set before the request is sent, as redirects are followed while the
  // response is awaited.
  if (!set_number(web, WINHTTP_OPTION_REDIRECT_POLICY, policy) ||
      !set_number(web, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, kMaxRedirects)) {
    return last_error();
  }
  for (const auto& line : request.headers) {
    const std::wstring wide = windows::to_wide(line);
    if (!::WinHttpAddRequestHeaders(web, wide.c_str(), static_cast<DWORD>(wide.size()), WINHTTP_ADDREQ_FLAG_ADD)) {
      return last_error();
    }
  }
  constexpr std::wstring_view kFormType = L"Content-Type: application/x-www-form-urlencoded";
  if (form != nullptr && !::WinHttpAddRequestHeaders(web, kFormType.data(), static_cast<DWORD>(kFormType.size()),
                                                     WINHTTP_ADDREQ_FLAG_ADD)) {
    return last_error();
  }
  // WinHTTP reads the body from the pointer without changing it.
  void* body = form != nullptr ? const_cast<char*>(form->data()) : WINHTTP_NO_REQUEST_DATA;
  const auto body_size = static_cast<DWORD>(form != nullptr ? form->size() : 0);
  // Giving the body's size also as the total length sends the whole form in this one call. The
  // headers can be queried only after the response has been received.
  if (!::WinHttpSendRequest(web, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, body_size, body_size, 0) ||
      !::WinHttpReceiveResponse(web, nullptr)) {
    return last_error();
  }

  HttpResponse response;
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!::WinHttpQueryHeaders(web, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
    return last_error();
  }
  response.status = static_cast<long>(status);
  // After followed redirects this is the last address, against which a Location is resolved below.
  response.final_url = current_url(web);
  response.set_cookies = all_values(web, WINHTTP_QUERY_SET_COOKIE);
  if (status >= 300 && status < 400) {
    if (auto location = header(web, WINHTTP_QUERY_LOCATION)) {
      std::string absolute = absolute_location(windows::to_utf8(*location), response.final_url);
      // With following on, a redirect that still arrives here with a Location was not followed and
      // becomes an error. With following off, the caller gets the target in the response. A 3xx
      // without a Location, such as 304, passes as a normal answer.
      if (request.follow_redirects) {
        return HttpError{Kind::refused_by_policy, "redirected to a refused address: " + absolute};
      }
      response.location = std::move(absolute);
    }
  }

  const auto total = content_length(web);
  // Refuses a declared size over the limit before reading any body; a size equal to it is allowed.
  // An undeclared size is caught in the loop.
  if (total && *total > request.max_bytes) {
    return HttpError{Kind::too_large, "the answer is larger than " + std::to_string(request.max_bytes) + " bytes"};
  }
  std::uint64_t received = 0;
  std::array<char, kReadSize> buffer{};
  while (true) {
    // Stop is looked at between reads, so a request to stop may wait until the current read
    // returns.
    if (request.stop != nullptr && request.stop->requested()) return HttpError{Kind::stopped, "stopped"};
    if (std::chrono::steady_clock::now() >= deadline) return HttpError{Kind::offline, "the transfer timed out"};
    // Renewed before each read, so that a read begun near the deadline waits only for the time
    // left.
    if (!set_number(web, WINHTTP_OPTION_RECEIVE_TIMEOUT, milliseconds_left(deadline))) return last_error();
    DWORD got = 0;
    if (!::WinHttpReadData(web, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) return last_error();
    // A successful read of no bytes marks the end of the body.
    if (got == 0) break;
    // `received` never exceeds the limit, so the subtraction cannot wrap. With a limit of 100 and
    // 90 received, a chunk of 20 is over the 10 left and is refused before the sink sees it.
    if (got > request.max_bytes - received) {
      return HttpError{Kind::too_large, "the answer is larger than " + std::to_string(request.max_bytes) + " bytes"};
    }
    received += got;
    const std::string_view chunk(buffer.data(), got);
    // With a sink the response's body stays empty, and chunks handed over before a later error are
    // not taken back.
    if (request.body_sink) {
      if (!request.body_sink(chunk)) return HttpError{Kind::sink_failed, "the body could not be kept"};
    } else {
      response.body.append(chunk);
    }
    // Reported only once the chunk has been kept; the total is empty when the server declared no
    // usable length.
    if (request.progress) request.progress(received, total);
  }
  return response;
}

}  // namespace velmo::platform
