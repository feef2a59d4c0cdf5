#pragma once
// Splits a byte stream into lines at CRLF, lone CR and lone LF, as chunks arrive.
// A line longer than the cap keeps its first `max_line_bytes` bytes; the rest of it
// is dropped, so a tool that never prints a line break cannot exhaust memory.
// Used from one thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo {

class LineSplitter {
 public:
  explicit LineSplitter(std::size_t max_line_bytes = std::size_t{1} << 20) : max_line_bytes_(max_line_bytes) {}

  // Calls on_line(std::string_view raw_bytes) for every line the chunk completes.
  template <class OnLine>
  void feed(std::string_view chunk, OnLine&& on_line) {
    for (char c : chunk) {
      if (after_cr_) {
        after_cr_ = false;
        if (c == '\n') continue;
      }
      if (c == '\r' || c == '\n') {
        after_cr_ = c == '\r';
        on_line(std::string_view(pending_));
        pending_.clear();
      } else if (pending_.size() < max_line_bytes_) {
        pending_ += c;
      }
    }
  }

  // The last line when the stream did not end with a line break.
  template <class OnLine>
  void finish(OnLine&& on_line) {
    if (!pending_.empty()) on_line(std::string_view(pending_));
    pending_.clear();
    after_cr_ = false;
  }

 private:
  std::size_t max_line_bytes_;
  std::string pending_;
  bool after_cr_ = false;
};

}  // namespace velmo
