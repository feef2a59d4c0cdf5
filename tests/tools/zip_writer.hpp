#pragma once
// Zip archives made byte by byte for the extractor's tests, with the faults a damaged
// or hostile archive has. Portable: no zip program, no Python.

#include <cstdint>
#include <string>
#include <vector>

namespace velmo::testing {

struct ZipFixtureEntry {
  std::string name;
  std::string content;
  // 8: deflated with zlib; any other method number: the content as it is.
  std::uint16_t method = 0;
  // Recorded as made on Unix with this mode; 0: made on MS-DOS.
  std::uint32_t unix_mode = 0100644;
  // Faults.
  std::uint32_t crc_flip = 0;            // xor'ed into the CRC-32 of both headers
  std::int64_t size_change = 0;          // added to the size both headers record
  std::int64_t central_size_change = 0;  // added to the size the central header records
  std::size_t cut = 0;                   // bytes dropped from the end of the data
  std::int64_t offset_change = 0;        // added to the local header's offset the central header records
};

// The archive, with `prefix` before it as a zipapp's "#!" line is (offsets count from
// the archive's own start).
std::string zip_archive(const std::vector<ZipFixtureEntry>& entries, const std::string& prefix = {});

}  // namespace velmo::testing
