/*
 * Builds a zip archive in memory, with the faults its entries ask for. Each entry appends a local
 * header, name and data to one string and a matching directory record to another; the end record
 * then gives the directory's size and position. Sizes and offsets come from the strings' lengths
 * as they grow, so the order of appends matters.
 */
#include "zip_writer.hpp"

#include <zlib.h>

namespace velmo::testing {
namespace {

// Low byte first, as zip stores its numbers: 0x0102 becomes 02 01.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

std::string deflated(const std::string& content) {
  z_stream stream{};
  // Negative window bits give a raw deflate stream without zlib's header and checksum, as zip
  // method 8 requires.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, content.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

std::string zip_archive(const std::vector<ZipFixtureEntry>& entries, const std::string& prefix) {
  std::string body;
  std::string central;
  for (const auto& entry : entries) {
    std::string data = entry.method == 8 ? deflated(entry.content) : entry.content;
    // Cut before the headers are written, so the compressed size they record is the shortened one.
    // The cut must not exceed the data's size.
    data.resize(data.size() - entry.cut);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size())) ^
        entry.crc_flip);
    const auto size = static_cast<std::uint32_t>(static_cast<std::int64_t>(entry.content.size()) + entry.size_change);
    const auto offset = static_cast<std::uint32_t>(body.size());
    const auto common = [&](std::string& out, std::uint32_t recorded_size) {
      put16(out, 20);  // version needed
      put16(out, 0);   // flags
      put16(out, entry.method);
      put16(out, 0);     // time
      put16(out, 0x21);  // date: 1980-01-01
      put32(out, crc);
      put32(out, static_cast<std::uint32_t>(data.size()));
      put32(out, recorded_size);
      put16(out, static_cast<std::uint32_t>(entry.name.size()));
      put16(out, 0);  // extra
    };
    put32(body, 0x04034b50);
    common(body, size);
    body += entry.name + data;
    put32(central, 0x02014b50);
    // A high byte of 3 marks the entry as made on Unix, so that readers take the mode from the
    // external attributes.
    put16(central, entry.unix_mode != 0 ? (3u << 8) | 20 : 20);
    common(central, static_cast<std::uint32_t>(size + entry.central_size_change));
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // The mode fills the upper half: 0100644 is 0x81A4, stored as 0x81A40000.
    put32(central, entry.unix_mode << 16);
    put32(central, static_cast<std::uint32_t>(offset + entry.offset_change));
    central += entry.name;
  }
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put32(end, static_cast<std::uint32_t>(central.size()));
  // Leaves out the prefix's length, like the entry offsets.
  put32(end, static_cast<std::uint32_t>(body.size()));
  put16(end, 0);
  return prefix + body + central + end;
}

}  // namespace velmo::testing
