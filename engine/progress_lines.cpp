/*
 * Turns lines of download output into progress reports. Destination lines keep the list of streams
 * and the current index, and percentage_report uses that index to place a stream's own percentage
 * within the overall one. Lines must be fed in the order they were printed, or a percentage is
 * counted towards the wrong stream.
 */
#include "engine/progress_lines.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "engine/progress_patterns.hpp"
#include "platform/locations.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the line is folded, so a needle with a capital letter would never match.
bool contains_ascii_folded(std::string_view line, std::string_view needle) {
  if (needle.size() > line.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= line.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_lower(line[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// A double printed with no decimals: to nearest, exact halves to even.
std::string whole_percent(double value) {
  // The largest double has 309 digits before the point, so 400 characters hold any value.
  std::array<char, 400> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 0);
  if (error != std::errc()) return "inf";
  return std::string(buffer.data(), end);
}

std::string stream_label(int index) {
  if (index == 1) return "视频流";
  if (index == 2) return "音频流";
  return "流" + std::to_string(index);
}

// 96 lies just above 95, the most a download percentage of 100 can reach.
ProgressReport postprocessing_report(std::string phase, std::string detail) {
  return ProgressReport{96, std::move(phase), std::move(detail), "", "", JobStage::postprocessing};
}

}  // namespace

// An ASCII line is kept as a view, so its text must outlive this object.
LoweredLine::LoweredLine(std::string_view line) : is_ascii_(is_ascii(line)) {
  if (is_ascii_) {
    ascii_ = line;
  } else {
    lowered_ = text::to_lower(line);
  }
}

bool LoweredLine::contains(std::string_view needle) const {
  return is_ascii_ ? contains_ascii_folded(ascii_, needle) : lowered_.find(needle) != std::string::npos;
}

ProgressLineInterpreter::ProgressLineInterpreter(std::string phase) : phase_(std::move(phase)) {}

std::optional<ProgressReport> ProgressLineInterpreter::interpret(std::string_view line) {
  const LoweredLine low(line);
  // Tested before the percentage, because a file name in a destination line may itself contain
  // text that reads as one.
  if (low.contains("[download] destination")) return destination_report(line);
  if (auto pct = find_download_percentage(line)) return percentage_report(*pct, line);
  if (low.contains("[merger]")) return postprocessing_report("🔗 合并音视频…", "调用 ffmpeg 合并视频流与音频流");
  if (low.contains("[extractaudio]")) return postprocessing_report("🎵 提取音频…", "调用 ffmpeg 转换为 MP3");
  if (low.contains("[videoconvertor]")) return postprocessing_report("🔄 转换格式…", "调用 ffmpeg 处理视频");
  return std::nullopt;
}

std::optional<ProgressReport> ProgressLineInterpreter::destination_report(std::string_view line) {
  constexpr std::string_view marker = "Destination:";
  auto at = line.find(marker);
  std::string_view file = at == std::string_view::npos ? line : text::trim(line.substr(at + marker.size()));
  auto seen = std::find(streams_.begin(), streams_.end(), file);
  if (seen != streams_.end()) {
    // For destinations A, B and A again, the index goes 1, 2, 1, and later percentages count for
    // A.
    stream_idx_ = static_cast<int>(seen - streams_.begin()) + 1;
    return std::nullopt;
  }
  streams_.emplace_back(file);
  stream_idx_ = static_cast<int>(streams_.size());
  std::string detail = "正在下载" + stream_label(stream_idx_) + ": ";
  detail += platform::last_path_component(file);
  // 5 and 50 are where the ranges of the first and the second stream begin in percentage_report.
  return ProgressReport{stream_idx_ == 1 ? 5 : 50, phase_ + "…", std::move(detail), "", "", JobStage::downloading};
}

ProgressReport ProgressLineInterpreter::percentage_report(double pct, std::string_view line) const {
  double show;
  // Index 0, before any destination line, counts as the first stream. At 40 percent the first
  // stream shows 5 + 18 = 23 and the second 50 + 18 = 68.
  if (stream_idx_ <= 1) {
    show = 5 + pct * 0.45;
  } else if (stream_idx_ == 2) {
    show = 50 + pct * 0.45;
  } else {
    show = 5 + pct * 0.9;
  }
  // Only the texts are rounded; the report's number keeps its decimals. For 12.3 percent of the
  // first stream it is about 10.535, and the texts say 11%.
  std::string rounded = whole_percent(show);
  return ProgressReport{show,
                        phase_ + "… " + rounded + "%",
                        "整体进度 " + rounded + "%",
                        std::string(find_speed(line)),
                        std::string(find_eta(line)),
                        JobStage::downloading};
}

}  // namespace velmo
