// What the release host publishes, from arbitrary bytes: never crashes, a listed
// digest is 32 bytes, a tag read from a release answer or a redirect is a version,
// and versions are ordered consistently. The whole input is each kind of text; its
// two halves are the versions compared.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/release_sums.hpp"
#include "tools/ytdlp_release.hpp"

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::string_view name : {"yt-dlp", "yt-dlp.exe", "yt-dlp_linux.zip"}) {
    const auto digest = velmo::listed_sha256(input, name);
    if (digest && digest->size() != 32) std::abort();
  }
  for (const auto& tag : {velmo::tag_from_release_json(input), velmo::tag_from_latest_location(input)})
    if (tag && !velmo::is_ytdlp_version(*tag)) std::abort();

  const std::string_view a = input.substr(0, size / 2);
  const std::string_view b = input.substr(size / 2);
  if (velmo::is_ytdlp_version(a) && velmo::is_ytdlp_version(b)) {
    const int forward = velmo::compare_ytdlp_versions(a, b);
    if (sign(forward) != -sign(velmo::compare_ytdlp_versions(b, a))) std::abort();
    if (velmo::compare_ytdlp_versions(a, a) != 0) std::abort();
  }
  return 0;
}
