#pragma once
// Base64 (the standard alphabet, "=" padding), as yt-dlp prints the pages it dumps.
// Pure; safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// The bytes `text` encodes; nothing unless `text` is whole base64: a multiple of four
// characters of the alphabet, "=" only as the last one or two.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace velmo
