/*
 * Talks to a release host over HTTP and gives back either a string (a tag, a file's content or a
 * raw digest) or a HostFailure that says what went wrong. Each request starts in request(), which
 * adds the proxy and the stop request, and the callers then set size, time and redirect rules. The
 * newest tag is sought through the redirect first and the API second. A download hashes and writes
 * the same chunks in one pass, so its digest covers what was handed to the file.
 */
#include "tools/ytdlp_release_host.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/crypto.hpp"
#include "tools/ytdlp_release.hpp"

namespace velmo {
namespace {

// The self-contained builds are some tens of MiB; a body far larger is not a release.
constexpr std::uint64_t kMaxAssetBytes = 512ull << 20;
// Caps the bodies that are held in memory: the API's answer and a release's small files.
constexpr std::uint64_t kMaxSmallFileBytes = 1u << 20;
// Set for assets only; the other requests keep the HttpRequest's own time limit.
constexpr auto kAssetTimeout = std::chrono::minutes(30);

// Kinds other than offline and stopped become bad_answer, so a failed sink has to be sorted out
// before this is called, as download() does.
HostFailure failure_of(const platform::HttpError& error) {
  using Kind = platform::HttpError::Kind;
  switch (error.kind) {
    case Kind::offline:
      return {HostFailure::Kind::offline, error.message};
    case Kind::stopped:
      return {HostFailure::Kind::stopped, error.message};
    default:
      return {HostFailure::Kind::bad_answer, error.message};
  }
}

// A 404 is told apart from other statuses: 404 gives not_found, while 503 gives bad_answer.
HostFailure failure_of_status(const std::string& url, long status) {
  const auto kind = status == 404 ? HostFailure::Kind::not_found : HostFailure::Kind::bad_answer;
  return {kind, url + " answered HTTP " + std::to_string(status)};
}

// Takes an errno value, which must be saved before another call can change it.
HostFailure write_failure(int error_number) {
  const auto kind = error_number == ENOSPC ? HostFailure::Kind::disk_full : HostFailure::Kind::write_failed;
  return {kind, std::error_code(error_number, std::generic_category()).message()};
}

}  // namespace

// The stop request is kept as a plain pointer and not owned, so it must outlive the requests made
// here.
ReleaseHost::ReleaseHost(ReleaseHostAddress address, platform::HttpTestTrust trust, const platform::StopRequest* stop)
    : address_(std::move(address)), client_(std::move(trust)), stop_(stop) {}

platform::HttpRequest ReleaseHost::request(std::string url) const {
  platform::HttpRequest request;
  request.url = std::move(url);
  request.proxy = address_.proxy;
  request.stop = stop_;
  return request;
}

// Offline or stopped ends the search at once, since a second request would meet the same dead
// network or ignore the stop. Other failures of the redirect let the API try.
std::variant<std::string, HostFailure> ReleaseHost::newest_tag() {
  auto redirected = tag_from_redirect();
  if (std::holds_alternative<std::string>(redirected)) return redirected;
  const auto& first = std::get<HostFailure>(redirected);
  if (first.kind == HostFailure::Kind::offline || first.kind == HostFailure::Kind::stopped) return redirected;
  auto answered = tag_from_api();
  if (std::holds_alternative<std::string>(answered)) return answered;
  // The kind comes from the API's failure, but the text joins both. A redirect answered with 200
  // and an API answered with 404 give not_found with both URLs in the detail.
  HostFailure both = std::get<HostFailure>(answered);
  both.detail = first.detail + "; " + both.detail;
  return both;
}

std::variant<std::string, HostFailure> ReleaseHost::tag_from_redirect() {
  auto latest = request(address_.release_base + "/releases/latest");
  // The wanted answer is the Location header itself; following it would fetch a page instead.
  latest.follow_redirects = false;
  auto outcome = client_.get(latest);
  if (const auto* error = std::get_if<platform::HttpError>(&outcome)) return failure_of(*error);
  const auto& response = std::get<platform::HttpResponse>(outcome);
  if (response.status < 300 || response.status >= 400) return failure_of_status(latest.url, response.status);
  // A location ending in /releases/tag/2026.08.19 gives 2026.08.19; one whose end is not a version
  // is a bad answer.
  if (auto tag = tag_from_latest_location(response.location)) return std::move(*tag);
  return HostFailure{HostFailure::Kind::bad_answer, latest.url + " redirected to " + response.location};
}

std::variant<std::string, HostFailure> ReleaseHost::tag_from_api() {
  auto latest = request(address_.api_base + "/releases/latest");
  latest.headers.emplace_back("Accept: application/vnd.github+json");
  latest.max_bytes = kMaxSmallFileBytes;
  auto outcome = client_.get(latest);
  if (const auto* error = std::get_if<platform::HttpError>(&outcome)) return failure_of(*error);
  const auto& response = std::get<platform::HttpResponse>(outcome);
  if (response.status != 200) return failure_of_status(latest.url, response.status);
  if (auto tag = tag_from_release_json(response.body)) return std::move(*tag);
  return HostFailure{HostFailure::Kind::bad_answer, latest.url + " named no release version"};
}

// The tag and name are joined into the URL as they stand, so the caller must pass texts that fit a
// URL path.
std::variant<std::string, HostFailure> ReleaseHost::release_file(const std::string& tag, const std::string& name) {
  auto file = request(address_.release_base + "/releases/download/" + tag + "/" + name);
  file.max_bytes = kMaxSmallFileBytes;
  auto outcome = client_.get(file);
  if (const auto* error = std::get_if<platform::HttpError>(&outcome)) return failure_of(*error);
  auto& response = std::get<platform::HttpResponse>(outcome);
  if (response.status != 200) return failure_of_status(file.url, response.status);
  return std::move(response.body);
}

std::variant<std::string, HostFailure> ReleaseHost::download(
    const std::string& tag, const std::string& name, const std::filesystem::path& target,
    const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& progress) {
  // Opened before the request, so a target that cannot be created costs no download. Earlier
  // content is lost at this point, and a partial file stays behind on failure for the caller to
  // remove.
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return HostFailure{HostFailure::Kind::write_failed, "cannot create " + target.string()};
  platform::Hasher hasher(platform::HashKind::sha256);
  int write_error = 0;
  auto asset = request(address_.release_base + "/releases/download/" + tag + "/" + name);
  asset.max_bytes = kMaxAssetBytes;
  asset.timeout = std::chrono::duration_cast<std::chrono::seconds>(kAssetTimeout);
  asset.progress = progress;
  asset.body_sink = [&](std::string_view chunk) {
    hasher.update(chunk);
    // Cleared so that an older error is not taken for the reason of this write's failure.
    errno = 0;
    if (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) return true;
    write_error = errno;
    return false;
  };
  auto outcome = client_.get(asset);
  if (const auto* error = std::get_if<platform::HttpError>(&outcome)) {
    // The client reports only that the sink refused a chunk; the real cause is the errno saved in
    // the sink.
    if (error->kind != platform::HttpError::Kind::sink_failed) return failure_of(*error);
    return write_failure(write_error);
  }
  const auto& response = std::get<platform::HttpResponse>(outcome);
  if (response.status != 200) return failure_of_status(asset.url, response.status);
  errno = 0;
  // The stream buffers, so a full disk may show only when the last bytes are flushed. Without this
  // check a shortened file could pass with a good digest.
  if (!out.flush()) return write_failure(errno);
  // Nothing is compared here; the caller has to check the digest against the published one.
  return hasher.finish();
}

}  // namespace velmo
