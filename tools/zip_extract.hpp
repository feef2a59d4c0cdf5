#pragma once
// Unpacking a zip archive (yt-dlp's and ffmpeg's release assets) into a folder without
// any other program. Only what such an archive needs: stored and deflated entries,
// data before the archive (a zipapp's "#!" line), Unix execute permissions. Refused:
// ZIP64, encryption, other methods, symbolic links, and any name that could reach
// outside the folder or mean something else on Windows. Blocking; any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.hpp"

namespace velmo {

struct ZipFailure {
  enum class Kind {
    not_a_zip,     // no end record
    damaged,       // records that contradict each other, entries that share bytes, a wrong CRC, data that ends early
    unsupported,   // ZIP64, encryption, a method other than stored or deflated
    unsafe_entry,  // a name or entry kind this refuses to write
    too_large,     // over ZipLimits
    disk_full,
    write_failed,
    stopped,
  };
  Kind kind = Kind::damaged;
  std::string detail;  // English, names the entry when there is one
};

struct ZipLimits {
  // What the entries may add up to once unpacked, and how many there may be: an
  // archive that claims more is refused before anything is written.
  std::uint64_t max_total_bytes = std::uint64_t{2} << 30;
  std::size_t max_entries = 100000;
  const platform::StopRequest* stop = nullptr;  // checked between chunks
};

// Unpacks `archive` into the existing folder `folder`, which should be empty: an entry
// whose file is there already is refused. Every name is checked before anything is
// written; after a later failure the folder may hold part of the archive, and the
// caller removes it.
std::optional<ZipFailure> extract_zip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                      const ZipLimits& limits);

}  // namespace velmo
