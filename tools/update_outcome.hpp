#pragma once
// How an install of one of the program's own tools ended, and its progress on the way,
// as the page is told of them.

#include <cstdint>
#include <optional>
#include <string>

namespace velmo {

struct UpdateOutcome {
  enum class Status { installed, up_to_date, rolled_back, refused, failed };
  Status status = Status::failed;
  std::string version;  // the version now in use, empty when none
  std::string message;  // one Chinese sentence for the page; the reason when refused or failed
  std::string detail;   // the underlying error text, when there is one
};

// Progress of a long step: a Chinese phase text and, while downloading, bytes.
struct UpdateProgress {
  std::string phase;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
};

}  // namespace velmo
