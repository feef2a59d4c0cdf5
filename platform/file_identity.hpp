#pragma once
// Which file a name stands for, so that a file seen earlier can be told from a new
// file of the same name. Safe on any thread.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmo::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;

  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the entry itself (a link is not followed); nothing when it is missing.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) noexcept;

}  // namespace velmo::platform
