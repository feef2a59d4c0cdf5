#pragma once
// Fields read out of untrusted bytes. A read past the end fails the reader for good
// and yields zero or nothing, so a parser checks ok() once after a run of fields
// instead of after each. Used by one thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmo::openpgp {

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : rest_(bytes) {}

  std::string_view take(std::size_t count) {
    if (!ok_ || count > rest_.size()) {
      ok_ = false;
      rest_ = {};
      return {};
    }
    std::string_view field = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return field;
  }
  // A big-endian unsigned number of `width` bytes, at most 4.
  std::uint32_t number(std::size_t width) {
    std::uint32_t value = 0;
    for (unsigned char byte : take(width)) value = value << 8 | byte;
    return value;
  }
  // A multiprecision integer: its length in bits (2 bytes), then its bytes, big-endian.
  std::string_view integer() { return take((number(2) + 7) / 8); }

  bool ok() const { return ok_; }
  bool at_end() const { return rest_.empty(); }
  std::size_t remaining() const { return rest_.size(); }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace velmo::openpgp
