/*
 * Turns the captured output of a tool's version run into a version or a reason. A run is first
 * reduced to one short line or an error text; the yt-dlp reader then derives a release date and an
 * age from that line, while the ffmpeg reader cuts the version out of it. Dates go through one
 * strict check, so text that merely looks like a date yields neither date nor age.
 */
#include "tools/tool_versions.hpp"

#include <chrono>

#include "text/unicode_text.hpp"

namespace velmo {
namespace {

// Versions and reasons are single short lines on the page.
constexpr std::size_t kShownLength = 120;

// Blank lines before the first text are skipped. The result is copied out because the views point
// into the local text.
std::string first_line(const std::string& bytes) {
  std::string text = text::normalize_line_breaks(text::decode_utf8_lossy(bytes));
  std::string_view rest(text);
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = text::trim(rest.substr(0, end));
    if (!line.empty()) return std::string(text::first_code_points(line, kShownLength));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return "";
}

// Trimming first drops the closing line breaks, so rfind lands just before the last line with
// text: "a\nb\n" gives "b".
std::string last_line(const std::string& bytes) {
  std::string text = text::normalize_line_breaks(text::decode_utf8_lossy(bytes));
  std::string_view rest = text::trim(text);
  auto start = rest.rfind('\n');
  if (start != std::string_view::npos) rest.remove_prefix(start + 1);
  return std::string(text::first_code_points(text::trim(rest), kShownLength));
}

bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

// Callers check the digits first and pass at most four, so the value cannot overflow.
int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The first line of a run that succeeded, or why there is none.
struct FirstLine {
  std::string line;
  std::string error;
};

FirstLine read_first_line(const VersionRun& run) {
  if (const auto* error = std::get_if<platform::ProcessError>(&run)) return {"", error->message};
  const auto& captured = std::get<platform::CapturedRun>(run);
  if (captured.exit_status != 0) {
    // Standard output stands in only when standard error is empty.
    std::string reason = last_line(captured.err.empty() ? captured.out : captured.err);
    return {"", "退出码 " + std::to_string(captured.exit_status) + (reason.empty() ? "" : ": " + reason)};
  }
  std::string line = first_line(captured.out);
  if (line.empty()) return {"", "没有输出版本号"};
  return {line, ""};
}

}  // namespace

std::string release_date(std::string_view version) {
  // Ten characters are needed before the dots are indexed. "2024.12.23.232653" gives "2024-12-23",
  // while "2024.12.231" is refused for its eleventh character.
  if (version.size() < 10 || version[4] != '.' || version[7] != '.') return "";
  if (version.size() > 10 && version[10] != '.') return "";
  auto year = version.substr(0, 4), month = version.substr(5, 2), day = version.substr(8, 2);
  if (!all_digits(year) || !all_digits(month) || !all_digits(day)) return "";
  std::string date = std::string(year) + "-" + std::string(month) + "-" + std::string(day);
  // The shape alone lets "2024.02.30" through; the calendar check turns it away.
  return days_since_epoch(date) ? date : "";
}

std::optional<long> days_since_epoch(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  auto y = date.substr(0, 4), m = date.substr(5, 2), d = date.substr(8, 2);
  if (!all_digits(y) || !all_digits(m) || !all_digits(d)) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(number(y)), std::chrono::month(static_cast<unsigned>(number(m))),
                                  std::chrono::day(static_cast<unsigned>(number(d)))};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd).time_since_epoch().count();
}

long today_days() {
  return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch().count();
}

YtdlpVersion read_ytdlp_version(std::string path, const VersionRun& run, long today) {
  YtdlpVersion result;
  result.path = std::move(path);
  auto [line, error] = read_first_line(run);
  result.version = line;
  result.error = error;
  result.released = release_date(line);
  // A failed run leaves the line empty, so the date is empty and the age unset. Otherwise
  // 2023-03-04 is day 19420, and a today of 19430 gives 10.
  if (auto released = days_since_epoch(result.released)) result.age_days = today - *released;
  return result;
}

FfmpegVersion read_ffmpeg_version(std::string path, const VersionRun& run) {
  FfmpegVersion result;
  result.path = std::move(path);
  auto [line, error] = read_first_line(run);
  result.error = error;
  // "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) ..."; any other first line is shown whole.
  constexpr std::string_view version_prefix = "ffmpeg version ";
  if (line.starts_with(version_prefix)) {
    std::string_view rest = std::string_view(line).substr(version_prefix.size());
    // Without a space, find gives npos and the whole rest is the version.
    result.version = std::string(rest.substr(0, rest.find(' ')));
  } else {
    result.version = line;
  }
  return result;
}

}  // namespace velmo
