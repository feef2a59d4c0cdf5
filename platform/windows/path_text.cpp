/*
 * Converts between UTF-8 text and filesystem paths through the wide-text helpers, as Windows paths
 * hold UTF-16 natively.
 */
#include "platform/path_text.hpp"

#include "platform/windows/wide_text.hpp"

namespace velmo::platform {

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(windows::to_wide(text)); }

std::string path_to_utf8(const std::filesystem::path& path) { return windows::to_utf8(path.native()); }

}  // namespace velmo::platform
