/*
 * Converts between UTF-8 text and paths by passing the bytes through unchanged, with no check of
 * their encoding.
 */
#include "platform/path_text.hpp"

namespace velmo::platform {

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(text); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.native(); }

}  // namespace velmo::platform
