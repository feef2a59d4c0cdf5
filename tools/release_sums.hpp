#pragma once
// The digest lists published beside a release (SHA2-256SUMS), as sha256sum writes
// them: "<64 hex digits>  <name>" or, for a file read in binary mode, "<hex> *<name>".
// Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// The raw SHA-256 digest the list gives for the file named `name`; nothing when no
// well-formed line names it, or when two lines name it with different digests.
std::optional<std::string> listed_sha256(std::string_view sums, std::string_view name);

}  // namespace velmo
