/*
 * Makes one HTTPS request per call with libcurl and turns the result into either a response or a
 * classified error. The constructor settles the CA store and remembers a setup failure, which each
 * later request reports. perform builds a fresh easy handle and a Transfer on its stack; libcurl
 * hands that Transfer back to the body, header and tick callbacks, which collect data or abort. An
 * aborting callback records its reason there first, because error_of puts that reason before
 * libcurl's own code. An HTTP status such as 404 is still a response, not an error.
 */
#include "platform/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

namespace velmo::platform {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Appends to `list`, keeping it whole when the append fails.
bool append(HeaderList& list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (longer == nullptr) return false;
  // Appending to a non-empty list returns the same head, so a plain reset would free the nodes
  // just extended.
  static_cast<void>(list.release());
  list.reset(longer);
  return true;
}

// curl_global_init is not thread-safe; every client shares one initialisation.
CURLcode global_init() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  // A failed start is remembered too: later clients get the same code without another try.
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

// Debian's store, for a libcurl built without a default of its own.
constexpr const char* kDebianCaBundle = "/etc/ssl/certs/ca-certificates.crt";

// The CA store libcurl was built with. Set explicitly on every transfer, so that no
// fallback to OpenSSL's defaults, which SSL_CERT_FILE and SSL_CERT_DIR move, can apply.
struct SystemTrust {
  std::string ca_file;
  std::string ca_path;
};

SystemTrust system_trust() {
  SystemTrust trust;
  EasyHandle probe(curl_easy_init());
  char* file = nullptr;
  char* path = nullptr;
  // The strings belong to the probe handle, so they are copied while it lives.
  if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &file) == CURLE_OK && file != nullptr) {
    trust.ca_file = file;
  }
  if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &path) == CURLE_OK && path != nullptr) {
    trust.ca_path = path;
  }
  if (trust.ca_file.empty() && trust.ca_path.empty()) trust.ca_file = kDebianCaBundle;
  return trust;
}

// Appends to what the string already holds; a failure midway can leave part of the file there.
bool read_file(const std::string& name, std::string& into) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  into.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Stall detection: less than this many bytes a second for kLowSpeedTime ends the transfer.
constexpr long kLowSpeedLimit = 100;
constexpr std::chrono::seconds kLowSpeedTime(30);
constexpr long kMaxRedirects = 10;

// State of one request, shared with the callbacks through a raw pointer. It refers to the caller's
// request instead of copying it, so both must outlive curl_easy_perform.
struct Transfer {
  // Why a callback aborted the transfer; libcurl's code alone could not tell these cases apart.
  enum class Ended { no, too_large, sink_failed, stopped };

  Transfer(const HttpRequest& asked, CURL* easy) : request(asked), handle(easy) {}

  const HttpRequest& request;
  CURL* handle;
  std::string body;
  std::vector<std::string> set_cookies;
  std::uint64_t received = 0;
  Ended ended = Ended::no;
};

bool stop_requested(const Transfer& transfer) {
  return transfer.request.stop != nullptr && transfer.request.stop->requested();
}

// Sees only the body of the last answer: redirects' bodies are not handed here, so
// the limit and the progress count what the caller gets.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (stop_requested(transfer)) {
    transfer.ended = Transfer::Ended::stopped;
    return CURL_WRITEFUNC_ERROR;
  }
  // The count received never exceeds max_bytes, so the subtraction cannot wrap, while adding the
  // length to it could. With a limit of 1000 and 900 received, a piece of 100 passes and one of
  // 101 ends the transfer before any of it is kept.
  if (length > transfer.request.max_bytes - transfer.received) {
    transfer.ended = Transfer::Ended::too_large;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.received += length;
  if (transfer.request.body_sink) {
    if (!transfer.request.body_sink(std::string_view(data, length))) {
      transfer.ended = Transfer::Ended::sink_failed;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    transfer.body.append(data, length);
  }
  if (transfer.request.progress) {
    curl_off_t total = -1;
    std::optional<std::uint64_t> known;
    // libcurl gives -1 when the length is not known; progress then gets no total.
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK && total >= 0) {
      known = static_cast<std::uint64_t>(total);
    }
    transfer.request.progress(transfer.received, known);
  }
  return length;
}

// Keeps the Set-Cookie values of the last answer only: a status line starts a new one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) transfer.set_cookies.clear();
  constexpr std::string_view header_name = "set-cookie:";
  // Lines of no interest still answer their full size, since a smaller count fails the transfer.
  if (line.size() < header_name.size()) return size * count;
  for (std::size_t i = 0; i < header_name.size(); ++i) {
    // Header names ignore case; only ASCII letters are lowered, whatever the locale.
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != header_name[i]) return size * count;
  }
  // What is left of "Set-Cookie: a=b; Path=/\r\n" is trimmed at both ends to "a=b; Path=/".
  line.remove_prefix(header_name.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  transfer.set_cookies.emplace_back(line);
  return size * count;
}

// Called about once a second even while nothing arrives, so a stop is seen promptly.
int on_tick(void* user, curl_off_t /*total*/, curl_off_t /*now*/, curl_off_t /*upload_total*/,
            curl_off_t /*upload_now*/) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!stop_requested(transfer)) return 0;
  transfer.ended = Transfer::Ended::stopped;
  // Non-zero makes libcurl abort; the reason set above tells error_of that it was a stop.
  return 1;
}

// A callback's own reason is checked before the code, which would otherwise say only that writing
// failed or a callback aborted. libcurl's detail text is preferred, and its general text for the
// code fills in when the detail is empty.
HttpError error_of(CURLcode code, const Transfer& transfer, const char* detail) {
  std::string message = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  using Kind = HttpError::Kind;
  switch (transfer.ended) {
    case Transfer::Ended::too_large:
      return {Kind::too_large, "the answer is larger than " + std::to_string(transfer.request.max_bytes) + " bytes"};
    case Transfer::Ended::sink_failed:
      return {Kind::sink_failed, std::move(message)};
    case Transfer::Ended::stopped:
      return {Kind::stopped, std::move(message)};
    case Transfer::Ended::no:
      break;
  }
  switch (code) {
    // Timing out counts as offline, whether the whole request ran over or the stall limit ended
    // it.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      return {Kind::offline, std::move(message)};
    // Raised when a URL or a redirect names a scheme other than https, the only one perform
    // allows.
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {Kind::refused_by_policy, std::move(message)};
    // libcurl refuses an announced length over the limit by itself; on_body catches answers whose
    // length was not announced.
    case CURLE_FILESIZE_EXCEEDED:
      return {Kind::too_large, std::move(message)};
    default:
      return {Kind::other, std::move(message)};
  }
}

}  // namespace

// perform only reads this, and ca_blob must stay unchanged while a transfer runs, because libcurl
// uses its bytes in place.
struct HttpClient::State {
  HttpTestTrust trust;
  SystemTrust system;
  // The system's bundle followed by the test CA, when a test asked for one.
  std::string ca_blob;
  std::string setup_error;
};

HttpClient::HttpClient() : HttpClient(HttpTestTrust{}) {}

HttpClient::HttpClient(HttpTestTrust trust) : state_(std::make_unique<State>()) {
  state_->trust = std::move(trust);
  if (global_init() != CURLE_OK) {
    state_->setup_error = "libcurl could not start";
    return;
  }
  state_->system = system_trust();
  if (!state_->trust.extra_ca_file.empty()) {
    // Without a readable system bundle the blob holds the test CA alone; clearing drops a
    // half-read one.
    if (!read_file(state_->system.ca_file, state_->ca_blob)) state_->ca_blob.clear();
    // Keeps the last line of the bundle and the first of the test CA apart when the bundle lacks a
    // final newline.
    state_->ca_blob += '\n';
    if (!read_file(state_->trust.extra_ca_file, state_->ca_blob)) {
      state_->setup_error = "cannot read the test CA " + state_->trust.extra_ca_file;
    }
  }
}

HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::get(const HttpRequest& request) { return perform(request, nullptr); }

HttpOutcome HttpClient::post_form(const HttpRequest& request, std::string_view form) { return perform(request, &form); }

HttpOutcome HttpClient::perform(const HttpRequest& request, const std::string_view* form) {
  using Kind = HttpError::Kind;
  const State& state = *state_;
  if (!state.setup_error.empty()) return HttpError{Kind::other, state.setup_error};
  if (!is_usable_proxy(request.proxy)) return HttpError{Kind::refused_by_policy, "unusable proxy: " + request.proxy};
  if (request.stop != nullptr && request.stop->requested()) return HttpError{Kind::stopped, "stopped"};

  EasyHandle easy(curl_easy_init());
  if (!easy) return HttpError{Kind::other, "libcurl could not make a transfer"};
  CURL* handle = easy.get();
  Transfer transfer(request, handle);
  char detail[CURL_ERROR_SIZE] = {};

  // libcurl does not copy these lists, so they have to live until the transfer is over.
  HeaderList headers;
  HeaderList connect_to;
  for (const auto& line : request.headers) {
    if (!append(headers, line)) return HttpError{Kind::other, "out of memory"};
  }
  if (form != nullptr && !append(headers, "Content-Type: application/x-www-form-urlencoded")) {
    return HttpError{Kind::other, "out of memory"};
  }
  // Connections to such a host's port 443 go to the given loopback port instead, while the URL and
  // the certificate check keep the host's name.
  for (const auto& [host, port] : state.trust.loopback_hosts) {
    if (!append(connect_to, host + ":443:127.0.0.1:" + std::to_string(port))) {
      return HttpError{Kind::other, "out of memory"};
    }
  }

  const auto timeout_ms = std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout).count();
  // A request timeout of 10 seconds gives a stall time of 10, one of 60 gives 30. libcurl reads 0
  // as no limit for both options.
  const auto low_speed_time = std::min(kLowSpeedTime, request.timeout).count();
  const char* ca_path = state.system.ca_path.empty() ? nullptr : state.system.ca_path.c_str();
  const char* ca_file = state.system.ca_file.empty() ? nullptr : state.system.ca_file.c_str();

  // The chain stops at the first option refused, and the request is then not sent: going on
  // without one of them could lift a check or a limit.
  bool set =
      curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_USERAGENT, "Velmo/" VELMO_VERSION) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_CAPATH, ca_path) == CURLE_OK &&
      // An empty proxy turns the environment's proxy variables off; an empty
      // exception list keeps NO_PROXY from exempting any host.
      curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy.c_str()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO, ca_file) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROXY_CAPATH, ca_path) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms)) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(low_speed_time)) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes)) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_tick) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to.get()) == CURLE_OK;
  // The blob takes the place of the CAINFO file, which is why the system's bundle is copied into
  // it. The proxy's CA options stay as set above.
  if (set && !state.ca_blob.empty()) {
    curl_blob blob{const_cast<char*>(state.ca_blob.data()), state.ca_blob.size(), CURL_BLOB_NOCOPY};
    set = curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
  }
  if (set && form != nullptr) {
    // The form is a view that need not end in a zero byte, so its size has to be given; libcurl
    // reads its bytes in place during the transfer.
    set = curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size())) == CURLE_OK &&
          curl_easy_setopt(handle, CURLOPT_POSTFIELDS, form->data()) == CURLE_OK;
  }
  if (!set) return HttpError{Kind::other, "libcurl refused an option"};

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) return error_of(code, transfer, detail);

  HttpResponse response;
  char* effective = nullptr;
  char* redirect = nullptr;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
    response.final_url = effective;
  }
  // The target libcurl would have followed, already resolved to a full URL.
  if (!request.follow_redirects && curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK &&
      redirect != nullptr) {
    response.location = redirect;
  }
  // Empty when a body_sink took the pieces.
  response.body = std::move(transfer.body);
  response.set_cookies = std::move(transfer.set_cookies);
  return response;
}

}  // namespace velmo::platform
