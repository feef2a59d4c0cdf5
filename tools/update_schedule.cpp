/*
 * Stores the last look as whole seconds in a one-field JSON object and measures the caller's `now`
 * against it. A missing, oversized or malformed file reads as no record, so the check is due
 * again. Writing replaces the whole file, so no earlier content is merged.
 */
#include "tools/update_schedule.hpp"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/durable_file.hpp"
#include "platform/folder_link.hpp"

namespace velmo {
namespace {

constexpr std::size_t kMaxFileSize = 4096;

std::optional<std::int64_t> recorded_seconds(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  // One byte over the limit is requested, so 4096 bytes pass while a longer file yields 4097 and
  // is rejected without being read whole.
  text.resize(kMaxFileSize + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileSize) return std::nullopt;
  // With exceptions off, broken JSON becomes a discarded value, which is_object() turns away.
  const auto record = nlohmann::json::parse(text, nullptr, false);
  if (!record.is_object()) return std::nullopt;
  const auto found = record.find("checkedAt");
  if (found == record.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

std::int64_t seconds_of(std::chrono::system_clock::time_point when) {
  return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

}  // namespace

bool update_check_due(const std::filesystem::path& file, std::chrono::system_clock::time_point now) {
  const auto last = recorded_seconds(file);
  if (!last) return true;
  const std::int64_t elapsed = seconds_of(now) - *last;
  // 86399 seconds is not yet due, 86400 is.
  return elapsed < 0 || elapsed >= std::chrono::duration_cast<std::chrono::seconds>(kUpdateInterval).count();
}

bool record_update_check(const std::filesystem::path& file, std::chrono::system_clock::time_point now) {
  // The record lives in the yt-dlp store's folder, which is refused when it is a link.
  if (platform::is_link(file.parent_path())) return false;
  return platform::replace_file_durably(file, nlohmann::json{{"checkedAt", seconds_of(now)}}.dump() + "\n");
}

}  // namespace velmo
