// Identifier resolution on arbitrary text: never crashes, and every link it gives
// is either an http(s) link as typed or a watch-page link.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/identifier.hpp"
#include "text/unicode_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input = velmo::text::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  auto link = velmo::resolve_link(input);
  if (!link) return 0;
  std::string head = velmo::text::to_lower(velmo::text::first_code_points(*link, 8));
  const std::string watch = "https://" + std::string(velmo::kWatchPageHost) + "/video/";
  bool http = head.starts_with("http://") || head.starts_with("https://");
  if (!http && !link->starts_with(watch)) std::abort();
  if (link->size() > input.size() + watch.size()) std::abort();
  return 0;
}
