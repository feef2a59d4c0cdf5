#pragma once
// Finding a tool the way a child's lookup would. Pure apart from reading the file
// system; safe on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// The entries of a PATH value in order, empty ones kept; none when unset.
std::vector<std::string> path_entries(const std::optional<std::string>& path_variable);

// The first `name` that is a regular file in a folder of the PATH value, as a child's
// lookup would find it; nothing when none is.
std::optional<std::string> find_on_path(std::string_view name, const std::optional<std::string>& path_variable);

}  // namespace velmo
