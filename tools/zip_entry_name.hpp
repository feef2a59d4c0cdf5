#pragma once
// Which names of zip entries may be written below a folder, on Linux and on Windows
// alike: relative, '/'-separated, valid UTF-8, and meaning the same file on both.
// Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// Why `name` (as the archive stores it; a folder's ends in '/') may not be written,
// or nothing when it may.
std::optional<std::string> unsafe_name_reason(std::string_view name);

}  // namespace velmo
