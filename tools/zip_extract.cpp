/*
 * Unpacks a zip archive below a folder, refusing whatever it does not support or finds
 * inconsistent. extract_zip finds the central directory from the end of the file, reads and checks
 * every entry in it, compares each with its local header, and makes sure no two share bytes. Only
 * then does it write, streaming each file through an EntryWriter that checks size and CRC. A bad
 * name or header therefore fails before anything is created, while corrupt data, a stop or a full
 * disk can leave earlier files and a partial one behind.
 */
#include "tools/zip_extract.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "text/unicode_text.hpp"
#include "tools/zip_entry_name.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using Kind = ZipFailure::Kind;

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// The comment's length is a 16-bit field, so the end record starts within the last 22 + 65535
// bytes of the file.
constexpr std::size_t kMaxComment = 0xFFFF;
// Far above what 100000 entries with long names need; it is read whole.
constexpr std::uint64_t kMaxCentralDirectory = std::uint64_t{256} << 20;
constexpr std::size_t kChunk = std::size_t{1} << 16;

constexpr std::uint16_t kEncrypted = 1u << 0;
// Set when the writer learned the CRC and sizes only after the data; the local header's own fields
// cannot be relied on then.
constexpr std::uint16_t kSizesAfterData = 1u << 3;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr unsigned kMadeOnUnix = 3;
constexpr std::uint32_t kFileTypeMask = 0170000;
constexpr std::uint32_t kRegularFile = 0100000;
constexpr std::uint32_t kFolder = 0040000;
constexpr std::uint32_t kSymbolicLink = 0120000;
constexpr std::uint32_t kExecuteBits = 0111;

using Bytes = std::vector<unsigned char>;

ZipFailure failure(Kind kind, std::string detail) { return ZipFailure{kind, std::move(detail)}; }

// Zip numbers are little-endian whatever the machine: the bytes 50 4b 05 06 read as 0x06054b50
// through u32. Neither function knows the buffer's end, so callers check the length first.
std::uint16_t u16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
std::uint32_t u32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// A full disk gets a kind of its own; all other errors become write_failed with the system's text.
ZipFailure write_failure(const std::string& name, std::error_code ec) {
  const Kind kind = ec == std::errc::no_space_on_device ? Kind::disk_full : Kind::write_failed;
  return failure(kind, name + ": " + ec.message());
}

class ArchiveReader {
 public:
  explicit ArchiveReader(const fs::path& path) : in_(path, std::ios::binary) {
    std::error_code ec;
    size_ = fs::file_size(path, ec);
    // Without a size no read could be bounds-checked, so the stream is closed and is_open reports
    // the failure.
    if (ec) in_.close();
  }
  bool is_open() const { return in_.is_open(); }
  std::uint64_t size() const { return size_; }
  bool read_at(std::uint64_t offset, unsigned char* data, std::size_t count) {
    // Comparing with the remainder avoids computing offset + count, which could wrap for a large
    // offset taken from the archive.
    if (offset > size_ || count > size_ - offset) return false;
    // A read that came up short leaves the fail state set, and every later seek and read would
    // fail with it.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in_.gcount()) == count;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// Where the archive lies in the file: data before it (a zipapp's "#!" line) moves
// every offset the archive records by `start`.
struct Layout {
  std::uint64_t start = 0;
  std::uint64_t central_offset = 0;  // in the file
  std::uint64_t central_size = 0;
  std::size_t entry_count = 0;
};

// One file or folder as the central directory describes it. data_offset stays 0 until locate_data
// fills it in, so data_end means nothing before that. is_folder looks at the last character and
// needs a non-empty name.
struct Entry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t header_offset = 0;  // in the file
  std::uint64_t data_offset = 0;    // in the file, once the local header is read
  std::uint64_t data_end() const { return data_offset + packed_size; }
  std::uint32_t unix_mode = 0;  // 0 unless made on Unix
  bool is_folder() const { return name.back() == '/'; }
};

// The end record is the last one whose comment reaches exactly to the end of the file.
std::optional<std::size_t> end_record_at(const Bytes& tail) {
  // Searches backwards and needs at least 22 bytes, which find_layout ensures; with exactly 22
  // only position 0 is tried. In a 30-byte tail a record at 3 with a 5-byte comment matches, since
  // 3 + 22 + 5 = 30. The length test rejects signature bytes that merely occur inside a comment.
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;)
    if (u32(&tail[at]) == kEndSignature && at + kEndSize + u16(&tail[at + 20]) == tail.size()) return at;
  return std::nullopt;
}

std::variant<Layout, ZipFailure> find_layout(ArchiveReader& reader, const ZipLimits& limits) {
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(reader.size(), kEndSize + kMaxComment));
  Bytes tail(tail_size);
  const std::uint64_t tail_offset = reader.size() - tail_size;
  if (tail_size < kEndSize || !reader.read_at(tail_offset, tail.data(), tail_size))
    return failure(Kind::not_a_zip, "too short for a zip archive");
  const auto at = end_record_at(tail);
  if (!at) return failure(Kind::not_a_zip, "no end of central directory record");
  const unsigned char* end = &tail[*at];
  const std::uint64_t end_offset = tail_offset + *at;
  Layout layout;
  layout.entry_count = u16(end + 10);
  layout.central_size = u32(end + 12);
  const std::uint64_t recorded_offset = u32(end + 16);
  Bytes locator(4);
  // A ZIP64 archive has its locator directly before the end record, so looking at those 20 bytes
  // is enough.
  const bool has_zip64_locator = end_offset >= kZip64LocatorSize &&
                                 reader.read_at(end_offset - kZip64LocatorSize, locator.data(), 4) &&
                                 u32(locator.data()) == kZip64LocatorSignature;
  // A field at its maximum means that the real value is in a ZIP64 record. An archive of exactly
  // 65535 entries is therefore refused too.
  if (has_zip64_locator || layout.entry_count == 0xFFFF || layout.central_size == 0xFFFFFFFF ||
      recorded_offset == 0xFFFFFFFF)
    return failure(Kind::unsupported, "a ZIP64 archive");
  // Both disk numbers must be 0, and the count for this disk must equal the count for the whole
  // archive.
  if (u16(end + 4) != 0 || u16(end + 6) != 0 || u16(end + 8) != layout.entry_count)
    return failure(Kind::unsupported, "an archive spanning several disks");
  // The subtraction is evaluated only when the directory fits before the end record, so it cannot
  // wrap.
  if (layout.central_size > end_offset || recorded_offset > end_offset - layout.central_size)
    return failure(Kind::damaged, "the central directory lies outside the file");
  // The directory is taken to end where the end record begins, and the recorded offset then
  // reveals any prefix. With the end record at 900, a size of 200 and a recorded offset of 650,
  // the directory is at 700 and start is 50. If the recorded offsets already count the prefix,
  // start is 0.
  layout.central_offset = end_offset - layout.central_size;
  layout.start = layout.central_offset - recorded_offset;
  // Both limits are applied before read_entries allocates memory according to these numbers.
  if (layout.entry_count > limits.max_entries)
    return failure(Kind::too_large, std::to_string(layout.entry_count) + " entries");
  if (layout.central_size > kMaxCentralDirectory) return failure(Kind::too_large, "the central directory");
  return layout;
}

// What an entry is, from its central record at `at`, without its name checked.
std::variant<Entry, ZipFailure> read_central_record(const Bytes& central, std::size_t& at, const Layout& layout) {
  // `at` never passes the end of the buffer, because it advances only after the whole record was
  // found to fit; the subtraction relies on that.
  if (central.size() - at < kCentralSize || u32(&central[at]) != kCentralSignature)
    return failure(Kind::damaged, "the central directory ends early");
  const unsigned char* record = &central[at];
  const std::size_t name_size = u16(record + 28);
  // The extra field and the comment are not used, but they must be stepped over to reach the next
  // record. A 5-byte name with neither advances `at` by 46 + 5 = 51.
  const std::size_t variable_size = name_size + u16(record + 30) + u16(record + 32);
  if (central.size() - at - kCentralSize < variable_size)
    return failure(Kind::damaged, "the central directory ends early");
  Entry entry;
  entry.name.assign(reinterpret_cast<const char*>(record + kCentralSize), name_size);
  entry.flags = u16(record + 8);
  entry.method = u16(record + 10);
  entry.crc = u32(record + 16);
  entry.packed_size = u32(record + 20);
  entry.size = u32(record + 24);
  entry.header_offset = layout.start + u32(record + 42);
  // The high byte of this field tells the system that made the entry, and only for Unix do the
  // upper 16 bits of the attributes hold a mode. Attributes of 0x81ED0000 give 0100755, a regular
  // file with execute bits.
  if (u16(record + 4) >> 8 == kMadeOnUnix) entry.unix_mode = u32(record + 38) >> 16;
  at += kCentralSize + variable_size;
  if (entry.packed_size == 0xFFFFFFFF || entry.size == 0xFFFFFFFF || u32(record + 42) == 0xFFFFFFFF)
    return failure(Kind::unsupported, entry.name + ": a ZIP64 entry");
  return entry;
}

// Why the archive's entry may not be unpacked, or nothing.
std::optional<ZipFailure> refusal(const Entry& entry) {
  if (auto reason = unsafe_name_reason(entry.name))
    return failure(Kind::unsafe_entry, "\"" + text::decode_utf8_lossy(entry.name) + "\": " + *reason);
  // A type of 0 means that none was recorded, as for entries made elsewhere than on Unix; it is
  // accepted, and the name's trailing slash alone tells a folder from a file.
  const std::uint32_t type = entry.unix_mode & kFileTypeMask;
  if (type == kSymbolicLink) return failure(Kind::unsafe_entry, entry.name + ": a symbolic link");
  if (type != 0 && type != kRegularFile && type != kFolder)
    return failure(Kind::unsafe_entry, entry.name + ": a special file");
  if ((entry.flags & kEncrypted) != 0) return failure(Kind::unsupported, entry.name + ": encrypted");
  if (entry.method != kStored && entry.method != kDeflated)
    return failure(Kind::unsupported, entry.name + ": compression method " + std::to_string(entry.method));
  // copy_stored runs for packed_size bytes while EntryWriter counts against size, so for stored
  // data the two must be equal.
  if (entry.method == kStored && entry.packed_size != entry.size)
    return failure(Kind::damaged, entry.name + ": stored with two different sizes");
  // extract_zip only creates folders and never reads data for them, so any content would be lost
  // silently.
  if (entry.is_folder() && entry.size != 0) return failure(Kind::damaged, entry.name + ": a folder with data");
  return std::nullopt;
}

std::variant<std::vector<Entry>, ZipFailure> read_entries(ArchiveReader& reader, const Layout& layout,
                                                          const ZipLimits& limits) {
  Bytes central(static_cast<std::size_t>(layout.central_size));
  if (!reader.read_at(layout.central_offset, central.data(), central.size()))
    return failure(Kind::damaged, "the central directory cannot be read");
  std::vector<Entry> entries;
  entries.reserve(layout.entry_count);
  std::set<std::string> names;
  std::uint64_t total = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < layout.entry_count; ++i) {
    auto read = read_central_record(central, at, layout);
    if (auto* failed = std::get_if<ZipFailure>(&read)) return std::move(*failed);
    Entry& entry = std::get<Entry>(read);
    if (auto refused = refusal(entry)) return *refused;
    // Dropping the slash makes "a/" and "a" the same key, since a folder and a file cannot share
    // one name.
    const std::string key = entry.is_folder() ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
    if (!names.insert(key).second) return failure(Kind::unsafe_entry, entry.name + ": named twice");
    // Adds up declared sizes, which is enough to bound the output because EntryWriter::take lets
    // no entry exceed its own. At most 65534 entries of less than 4 GiB each cannot overflow 64
    // bits.
    total += entry.size;
    if (total > limits.max_total_bytes)
      return failure(Kind::too_large,
                     "the entries add up to more than " + std::to_string(limits.max_total_bytes) + " bytes");
    entries.push_back(std::move(entry));
  }
  // Bytes left over mean that the end record's count and the directory disagree about what the
  // archive holds.
  if (at != central.size()) return failure(Kind::damaged, "the central directory holds more than its entries");
  return entries;
}

// Checks the local header against the central record and finds where the data starts.
std::optional<ZipFailure> locate_data(ArchiveReader& reader, const Layout& layout, Entry& entry) {
  std::array<unsigned char, kLocalSize> header{};
  const auto damaged = [&](const char* what) { return failure(Kind::damaged, entry.name + ": " + what); };
  if (entry.header_offset > layout.central_offset || !reader.read_at(entry.header_offset, header.data(), kLocalSize) ||
      u32(header.data()) != kLocalSignature)
    return damaged("no local header where the central directory says");
  const std::uint16_t flags = u16(&header[6]);
  // Two descriptions that disagree could make other tools unpack something different from what was
  // checked here, so any mismatch is refused.
  if ((flags & kEncrypted) != (entry.flags & kEncrypted) || u16(&header[8]) != entry.method)
    return damaged("local and central headers differ");
  // With sizes after the data these three fields are not compared; the central record's values are
  // used in either case.
  if ((flags & kSizesAfterData) == 0 &&
      (u32(&header[14]) != entry.crc || u32(&header[18]) != entry.packed_size || u32(&header[22]) != entry.size))
    return damaged("local and central headers differ in CRC or sizes");
  const std::size_t name_size = u16(&header[26]);
  std::string name(name_size, '\0');
  // The lengths are compared first, so the name is read only when it can match.
  if (name_size != entry.name.size() ||
      !reader.read_at(entry.header_offset + kLocalSize, reinterpret_cast<unsigned char*>(name.data()), name_size) ||
      name != entry.name)
    return damaged("local and central headers differ in the name");
  // The extra field's length comes from the local header, as it may differ from the central one. A
  // header at 100 with a 5-byte name and 4 extra bytes puts the data at 100 + 30 + 5 + 4 = 139.
  entry.data_offset = entry.header_offset + kLocalSize + name_size + u16(&header[28]);
  if (entry.data_offset > layout.central_offset || entry.packed_size > layout.central_offset - entry.data_offset)
    return damaged("the data runs into the central directory");
  return std::nullopt;
}

// Streams one entry's data into `out`, checking its size and CRC as it goes.
class EntryWriter {
 public:
  // Keeps references only: the entry, the stream and the limits must outlive the writer.
  EntryWriter(const Entry& entry, std::ofstream& out, const ZipLimits& limits)
      : entry_(entry), out_(out), limits_(limits) {}

  std::optional<ZipFailure> take(const unsigned char* data, std::size_t count) {
    // written_ never exceeds the size, so the subtraction cannot wrap. With 8 of 10 bytes written,
    // a block of 3 is refused before any of it reaches the file.
    if (count > entry_.size - written_) return failure(Kind::damaged, entry_.name + ": more data than its size");
    crc_ = crc32(crc_, data, static_cast<uInt>(count));
    written_ += count;
    // The stream reports only that a write failed, and the reason is taken from errno. It is
    // cleared first so that an older error is not blamed; if it stays 0, the kind is write_failed.
    errno = 0;
    if (!out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count)))
      return write_failure(entry_.name, std::error_code(errno, std::generic_category()));
    return std::nullopt;
  }
  std::optional<ZipFailure> stopped() const {
    if (limits_.stop != nullptr && limits_.stop->requested()) return failure(Kind::stopped, "stopped");
    return std::nullopt;
  }
  std::optional<ZipFailure> finish() {
    // take catches too much data, so this test catches too little. The CRC means something only
    // once all bytes have passed.
    if (written_ != entry_.size)
      return failure(Kind::damaged,
                     entry_.name + ": " + std::to_string(written_) + " of " + std::to_string(entry_.size) + " bytes");
    if (crc_ != entry_.crc) return failure(Kind::damaged, entry_.name + ": wrong CRC-32");
    errno = 0;
    // Flushing brings out errors of data still buffered while errno can tell a full disk from
    // other failures.
    if (!out_.flush()) return write_failure(entry_.name, std::error_code(errno, std::generic_category()));
    return std::nullopt;
  }

 private:
  const Entry& entry_;
  std::ofstream& out_;
  const ZipLimits& limits_;
  std::uint64_t written_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
};

std::optional<ZipFailure> copy_stored(ArchiveReader& reader, const Entry& entry, EntryWriter& writer) {
  Bytes chunk(kChunk);
  // An empty entry skips the loop and goes straight to finish, where its recorded CRC must be 0.
  // The stop request is looked at before each block of up to 64 KiB.
  for (std::uint64_t done = 0; done < entry.packed_size;) {
    if (auto stop = writer.stopped()) return stop;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.packed_size - done));
    if (!reader.read_at(entry.data_offset + done, chunk.data(), count))
      return failure(Kind::damaged, entry.name + ": cannot be read");
    if (auto failed = writer.take(chunk.data(), count)) return failed;
    done += count;
  }
  return writer.finish();
}

// zlib's raw inflate state, ended however the entry ends.
class RawInflater {
 public:
  // The negative window size selects raw deflate: zip entries carry no zlib header or checksum.
  RawInflater() : ready_(inflateInit2(&stream_, -MAX_WBITS) == Z_OK) {}
  ~RawInflater() {
    if (ready_) inflateEnd(&stream_);
  }
  // A copy would end the same zlib state twice.
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;
  bool ready() const { return ready_; }
  z_stream& stream() { return stream_; }

 private:
  // Must stay declared before ready_, whose initialiser passes it to inflateInit2. In the other
  // order the stream would be zeroed after zlib had set it up.
  z_stream stream_{};
  bool ready_;
};

std::optional<ZipFailure> inflate_data(ArchiveReader& reader, const Entry& entry, EntryWriter& writer) {
  RawInflater inflater;
  if (!inflater.ready()) return failure(Kind::damaged, "zlib cannot start");
  z_stream& stream = inflater.stream();
  Bytes input(kChunk);
  Bytes output(kChunk);
  std::uint64_t read = 0;
  while (true) {
    if (auto stop = writer.stopped()) return stop;
    // Input is refilled only when used up, since a new block overwrites the buffer zlib is still
    // reading from. When the entry is exhausted, the loop goes on so that zlib can hand out what
    // it still holds.
    if (stream.avail_in == 0 && read < entry.packed_size) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.packed_size - read));
      if (!reader.read_at(entry.data_offset + read, input.data(), count))
        return failure(Kind::damaged, entry.name + ": cannot be read");
      read += count;
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(count);
    }
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    // Output is taken before the result is examined, because the call that reports the end of the
    // stream can also deliver the last bytes.
    if (auto failed = writer.take(output.data(), output.size() - stream.avail_out)) return failed;
    if (result == Z_STREAM_END) break;
    // Z_BUF_ERROR says only that no progress was possible, and it is final only when no input is
    // left to give. A deflated entry of 0 packed bytes ends here in the first round.
    if (result == Z_BUF_ERROR && stream.avail_in == 0 && read == entry.packed_size)
      return failure(Kind::damaged, entry.name + ": the compressed data ends early");
    if (result != Z_OK && result != Z_BUF_ERROR)
      return failure(Kind::damaged, entry.name + ": " + (stream.msg != nullptr ? stream.msg : "cannot be inflated"));
  }
  // The stream must fill packed_size exactly, whether the surplus is already in the buffer or
  // still unread.
  if (stream.avail_in != 0 || read != entry.packed_size)
    return failure(Kind::damaged, entry.name + ": data after the end of the compressed stream");
  return writer.finish();
}

std::optional<ZipFailure> create_folders(const fs::path& path, const std::string& name) {
  std::error_code ec;
  // An existing folder is no error, so entries may share parents and a folder's own entry may come
  // after its files.
  fs::create_directories(path, ec);
  if (ec) return write_failure(name, ec);
  return std::nullopt;
}

std::optional<ZipFailure> write_file(ArchiveReader& reader, const Entry& entry, const fs::path& target,
                                     const ZipLimits& limits) {
  // An archive need not list its folders, so the parents are made from the file's own path.
  if (auto failed = create_folders(target.parent_path(), entry.name)) return failed;
  std::error_code ec;
  // On Windows another spelling of an earlier name ("A" for "a") is the same file.
  if (fs::exists(fs::symlink_status(target, ec)))
    return failure(Kind::unsafe_entry, entry.name + ": names a file that is there already");
  errno = 0;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return write_failure(entry.name, std::error_code(errno, std::generic_category()));
  EntryWriter writer(entry, out, limits);
  auto failed = entry.method == kStored ? copy_stored(reader, entry, writer) : inflate_data(reader, entry, writer);
  // The partly written file stays on disk; clearing it away is left to the caller.
  if (failed) return failed;
  // Closed explicitly because the destructor would swallow a failure of the last write.
  out.close();
  if (!out) return failure(Kind::write_failed, entry.name + ": cannot be closed");
  // Only execute bits are carried over, added to the permissions the file was created with. A mode
  // of 0100755 adds 0111, while 0100644 changes nothing.
  if ((entry.unix_mode & kExecuteBits) != 0) {
    fs::permissions(target, static_cast<fs::perms>(entry.unix_mode & kExecuteBits), fs::perm_options::add, ec);
    if (ec) return write_failure(entry.name, ec);
  }
  return std::nullopt;
}

// Going through u8string makes the path read the name as UTF-8; on Windows a plain string would be
// read in the system's code page.
fs::path path_of(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

// Each entry's local header and data must have bytes of their own: entries that share
// them (one entry's data holding another's header, a "quoted" zip bomb) unpack the
// same compressed bytes many times over. Their ends lie before the central directory
// once every local header is located.
std::optional<ZipFailure> overlap(const std::vector<Entry>& entries) {
  // Sorts pointers, so the entries themselves keep the archive's order for unpacking.
  std::vector<const Entry*> by_offset;
  by_offset.reserve(entries.size());
  for (const Entry& entry : entries) by_offset.push_back(&entry);
  std::sort(by_offset.begin(), by_offset.end(),
            [](const Entry* a, const Entry* b) { return a->header_offset < b->header_offset; });
  // Comparing neighbours is enough: if each entry ends before the next header begins, none can
  // reach a later one either.
  for (std::size_t i = 1; i < by_offset.size(); ++i) {
    const Entry& before = *by_offset[i - 1];
    const Entry& after = *by_offset[i];
    // Touching is allowed: after data ending at 139 a header at 139 passes and one at 138 does
    // not. Two entries with the same header offset always fail, as a local header alone takes 30
    // bytes.
    if (after.header_offset < before.data_end())
      return failure(Kind::damaged, after.name + ": overlaps the data of " + before.name);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ZipFailure> extract_zip(const fs::path& archive, const fs::path& folder, const ZipLimits& limits) {
  ArchiveReader reader(archive);
  if (!reader.is_open()) return failure(Kind::not_a_zip, "cannot be read");
  auto layout = find_layout(reader, limits);
  if (auto* failed = std::get_if<ZipFailure>(&layout)) return std::move(*failed);
  auto read = read_entries(reader, std::get<Layout>(layout), limits);
  if (auto* failed = std::get_if<ZipFailure>(&read)) return std::move(*failed);
  auto& entries = std::get<std::vector<Entry>>(read);
  // Every entry must be located before overlap runs, which compares positions that locate_data
  // fills in.
  for (Entry& entry : entries)
    if (auto failed = locate_data(reader, std::get<Layout>(layout), entry)) return failed;
  if (auto failed = overlap(entries)) return failed;
  // Writes in the archive's order and stops at the first failure, leaving what was already
  // unpacked in `folder`.
  for (const Entry& entry : entries) {
    const fs::path target = folder / path_of(entry.name);
    auto failed = entry.is_folder() ? create_folders(target, entry.name) : write_file(reader, entry, target, limits);
    if (failed) return failed;
  }
  return std::nullopt;
}

}  // namespace velmo
