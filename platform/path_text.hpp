#pragma once
// The one way between UTF-8 text and std::filesystem::path. A path built straight
// from a std::string reads it in the system's narrow encoding, which on Windows is
// the ANSI code page, not UTF-8; every text that names a file goes through here.
// Both functions are pure, never throw (beyond memory exhaustion) and are safe on any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmo::platform {

// On Linux the bytes as they are; on Windows UTF-16, with U+FFFD for ill-formed bytes.
std::filesystem::path path_from_utf8(std::string_view text);
// On Linux the bytes as they are; on Windows UTF-8, with U+FFFD for unpaired surrogates.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace velmo::platform
