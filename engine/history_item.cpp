/*
 * Builds the display texts of a finished download from its name, byte count and time:
 * make_history_item runs the two formatters and keeps the folder text beside the joined path.
 */
#include "engine/history_item.hpp"

#include <array>
#include <charconv>

#include "platform/clock.hpp"
#include "platform/locations.hpp"

namespace velmo {

std::string size_text(std::uintmax_t bytes) {
  // to_chars rounds the exact binary value correctly and ignores the locale.
  std::array<char, 64> buffer{};
  double mib = static_cast<double>(bytes) / 1048576.0;
  // Precision 1 decides the digit: 52428 bytes is just under 0.05 and gives "0.0", 52429 is just
  // over and gives "0.1".
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), mib, std::chars_format::fixed, 1);
  (void)error;
  return std::string(buffer.data(), end) + " MB";
}

std::string clock_text(std::time_t when) {
  std::tm local = platform::local_time(when);
  std::array<char, 16> buffer{};
  std::size_t length = std::strftime(buffer.data(), buffer.size(), "%H:%M:%S", &local);
  return std::string(buffer.data(), length);
}

HistoryItem make_history_item(const std::string& name, std::uintmax_t bytes, std::time_t when,
                              const std::string& folder) {
  return HistoryItem{name, size_text(bytes), clock_text(when), folder, platform::join_path(folder, name)};
}

}  // namespace velmo
