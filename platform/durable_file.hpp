#pragma once
// Replacing a file's whole content so that a crash, a power cut or a full disk at
// any moment leaves either the old or the new content, never a mix.
// Safe on any thread; concurrent replacements of one file each leave a whole file.

#include <filesystem>
#include <string_view>

namespace velmo::platform {

// Writes `content` to a new file of a unique name in `target`'s folder, flushes it
// to disk, renames it over `target` and flushes the folder. A missing folder (and
// its missing parents) is created first, open to its owner only. An existing
// target's permission bits are kept. On Windows new folders and the new file take
// their parent folder's inherited access rules instead, and a read-only target is a
// failure. On failure the new file is removed, `target` is left as it was and the
// answer is false. Never throws.
bool replace_file_durably(const std::filesystem::path& target, std::string_view content) noexcept;

// The same replacement for a secret: the new file is readable and writable by this
// user alone (mode 0600; on Windows a protected access list with one rule, for the
// user, owned by the user), whatever the old file allowed. Never throws.
bool replace_private_file_durably(const std::filesystem::path& target, std::string_view content) noexcept;

// Whether `path` is a regular file (not a link) that this user owns and nobody else
// may read or change: no group or other permission bits; on Windows the owner is the
// user and the access list grants no one else but the system itself. Anything
// unreadable answers false. Never throws.
bool is_private_file_of_this_user(const std::filesystem::path& path) noexcept;

// Whether this process may add files to `folder` as far as its permissions (on
// Windows its access rules) tell:
// the folder itself, or when it is still missing the nearest existing folder above
// it, accepts new entries. A later write may still fail (a full disk). Never throws.
bool may_create_files_in(const std::filesystem::path& folder) noexcept;

}  // namespace velmo::platform
