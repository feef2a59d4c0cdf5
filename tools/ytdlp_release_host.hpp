#pragma once
// yt-dlp's release host as the updater asks it: the newest tag, a release's small
// files and its asset, streamed to disk while it is hashed. Blocking; one thread at
// a time per object.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/http_client.hpp"
#include "platform/process.hpp"

namespace velmo {

struct HostFailure {
  enum class Kind { offline, not_found, bad_answer, disk_full, write_failed, stopped };
  Kind kind = Kind::bad_answer;
  std::string detail;
};

struct ReleaseHostAddress {
  std::string release_base;  // https://github.com/yt-dlp/yt-dlp or a mirror
  std::string api_base;      // https://api.github.com/repos/yt-dlp/yt-dlp
  std::string proxy;
};

class ReleaseHost {
 public:
  ReleaseHost(ReleaseHostAddress address, platform::HttpTestTrust trust, const platform::StopRequest* stop);

  // The newest release's tag: from where <release_base>/releases/latest redirects,
  // else from the API (whose hourly allowance is small, so it comes second).
  std::variant<std::string, HostFailure> newest_tag();
  // A small file of the release `tag`.
  std::variant<std::string, HostFailure> release_file(const std::string& tag, const std::string& name);
  // Downloads the asset `name` of `tag` to `target`; answers its SHA-256, raw.
  std::variant<std::string, HostFailure> download(
      const std::string& tag, const std::string& name, const std::filesystem::path& target,
      const std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>& progress);

 private:
  platform::HttpRequest request(std::string url) const;
  std::variant<std::string, HostFailure> tag_from_redirect();
  std::variant<std::string, HostFailure> tag_from_api();

  ReleaseHostAddress address_;
  platform::HttpClient client_;
  const platform::StopRequest* stop_;
};

}  // namespace velmo
