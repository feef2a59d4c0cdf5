#pragma once
// The pages a run of yt-dlp with --dump-pages printed: each "… Dumping request to
// <url>" line is followed by that page's bytes in base64 on the next line. Pure; safe
// on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

struct DumpedPage {
  std::string_view url;             // into the output
  std::optional<std::string> body;  // nothing when the next line is not whole base64 (or there is none)
};

// Every dumped page of `output` (line breaks "\n"), in the order printed.
std::vector<DumpedPage> dumped_pages(std::string_view output);

}  // namespace velmo
