#pragma once
// Holds what a child printed without letting a runaway child exhaust memory: the
// first `head_limit` bytes and the last `tail_limit` bytes are kept, anything in
// between is dropped. Used by one thread.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmo::platform {

class BoundedCapture {
 public:
  BoundedCapture(std::size_t head_limit, std::size_t tail_limit) : head_limit_(head_limit), tail_limit_(tail_limit) {}

  void append(std::string_view bytes) {
    std::size_t into_head = std::min(bytes.size(), head_limit_ - head_.size());
    head_.append(bytes.substr(0, into_head));
    bytes.remove_prefix(into_head);
    if (bytes.empty()) return;
    tail_.append(bytes);
    // Trimmed in batches so appending stays linear.
    if (tail_.size() > 2 * tail_limit_) tail_.erase(0, tail_.size() - tail_limit_);
  }

  std::string take() {
    if (tail_.size() > tail_limit_) tail_.erase(0, tail_.size() - tail_limit_);
    return head_ + tail_;
  }

 private:
  std::size_t head_limit_;
  std::size_t tail_limit_;
  std::string head_;
  std::string tail_;
};

}  // namespace velmo::platform
