#pragma once
// Making a copy of yt-dlp from a checked release asset: unpacking it, compiling a
// zipapp's Python once, and asking the copy for its version. The steps after unpacking
// run a child from an argument vector, bounded in time. Blocking; any thread.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "platform/process.hpp"
#include "tools/ytdlp_store.hpp"

namespace velmo {

struct CopyFailure {
  enum class Kind { cannot_unpack, does_not_run, disk_full, stopped };
  Kind kind = Kind::cannot_unpack;
  std::string detail;
};

struct CopyLimits {
  std::chrono::milliseconds version_limit;
  unsigned no_window = 0;
  const platform::StopRequest* stop = nullptr;
};

// Copies `source` to `target` and answers its SHA-256 (raw), so that what was checked
// is exactly what gets unpacked.
std::variant<std::string, CopyFailure> copy_hashed(const std::filesystem::path& source,
                                                   const std::filesystem::path& target);

// Unpacks the asset into `folder`; for a self-contained build `copy.program` is made
// executable.
std::optional<CopyFailure> unpack(const std::filesystem::path& asset, const std::filesystem::path& folder,
                                  const CopyRecord& copy, const CopyLimits& limits);

// Compiles a zipapp copy's Python files once, so that no run has to.
std::optional<CopyFailure> compile(const std::filesystem::path& folder, const CopyRecord& copy,
                                   const CopyLimits& limits);

// What the copy in `folder` says `--version` is, when it says a version.
std::variant<std::string, CopyFailure> version_of(const std::filesystem::path& folder, const CopyRecord& copy,
                                                  const CopyLimits& limits);

}  // namespace velmo
