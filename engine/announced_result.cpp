/*
 * Sorts yt-dlp's output lines by their opening words and keeps the paths and messages that the
 * later questions are answered from. observe takes the lines one at a time in the order printed
 * and hands back a path when a line names a file being written. final_file, announced_anything and
 * failure_text only read what observe has stored, so final_file is settled only once the last line
 * has been fed in.
 */
#include "engine/announced_result.hpp"

#include <algorithm>

#include "engine/progress_lines.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

// A value is never empty: a prefix with only blanks after it counts as no match. The view points
// into `line`, so callers copy it before storing it.
std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  auto rest = text::trim(line.substr(prefix.size()));
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::string_view unquoted(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

std::optional<std::string_view> already_downloaded_path(std::string_view line) {
  auto rest = after_prefix(line, "[download] ");
  if (!rest) return std::nullopt;
  // Matched at the end of the line, so a path that contains these words itself is kept whole.
  for (std::string_view suffix : {" has already been downloaded and merged", " has already been downloaded"}) {
    if (rest->ends_with(suffix) && rest->size() > suffix.size()) return rest->substr(0, rest->size() - suffix.size());
  }
  return std::nullopt;
}

// A subtitle or cover file the tool writes beside the video: not the result, but the
// job's own until it ends. A converted cover ends in ".jpg" instead.
std::optional<std::string> extra_file_path(std::string_view line) {
  if (auto subtitles = after_prefix(line, "[info] Writing video subtitles to:")) return std::string(*subtitles);
  if (auto thumbnail = after_prefix(line, "[info] Writing video thumbnail ")) {
    const auto to = thumbnail->find(" to: ");
    if (to != std::string_view::npos) return std::string(text::trim(thumbnail->substr(to + 5)));
  }
  if (auto converting = after_prefix(line, "[ThumbnailsConvertor] Converting thumbnail ")) {
    // With "/v/a.webp" to jpg, the closing quote is at 10, so the path is /v/a.webp and the text
    // from 15 on, jpg, replaces its extension: /v/a.jpg. Searching from the right keeps a path
    // that itself contains a quote followed by " to " in one piece.
    const auto end = converting->rfind("\" to ");
    if (converting->starts_with('"') && end != std::string_view::npos && end > 1) {
      std::string path(converting->substr(1, end - 1));
      const auto dot = path.rfind('.');
      if (dot != std::string::npos)
        path.replace(dot, std::string::npos, "." + std::string(converting->substr(end + 5)));
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> AnnouncedResult::observe(std::string_view line) {
  if (line.starts_with("ERROR:")) {
    last_error_ = line;
  } else if (line.starts_with("WARNING:")) {
    last_warning_ = line;
  } else if (LoweredLine(line).contains("[download] destination")) {
    auto at = line.find("Destination:");
    if (at == std::string_view::npos) return std::nullopt;
    std::string path(text::trim(line.substr(at + 12)));
    // A retry after a dropped connection names the same stream again.
    if (!path.empty() && std::find(streams_.begin(), streams_.end(), path) == streams_.end()) {
      streams_.push_back(path);
      return path;
    }
  } else if (auto merged = after_prefix(line, "[Merger] Merging formats into ")) {
    merged_ = std::string(unquoted(*merged));
    return merged_;
  } else if (auto extracted = after_prefix(line, "[ExtractAudio] Destination:")) {
    extracted_ = std::string(*extracted);
    return extracted_;
  } else if (auto already = already_downloaded_path(line)) {
    // Kept for final_file but not answered, since this run does not write the file.
    already_downloaded_ = std::string(*already);
  } else if (auto extra = extra_file_path(line)) {
    // Not stored, so a cover or subtitle file never becomes the final file.
    return std::string(*extra);
  }
  return std::nullopt;
}

bool AnnouncedResult::announced_anything() const {
  return !streams_.empty() || merged_ || extracted_ || already_downloaded_;
}

// Later products outrank the streams they are made from: a.f137.mp4 and a.f140.m4a followed by a
// merge into a.mp4 give a.mp4.
std::optional<std::string> AnnouncedResult::final_file() const {
  if (merged_) return merged_;
  if (extracted_) return extracted_;
  if (already_downloaded_) return already_downloaded_;
  if (streams_.size() == 1) return streams_.front();
  return std::nullopt;
}

std::string AnnouncedResult::failure_text(int exit_status) const {
  // An error wins even when a warning came after it.
  const std::string& line = !last_error_.empty() ? last_error_ : last_warning_;
  if (!line.empty()) return std::string(text::first_code_points(line, 150));
  return "yt-dlp 退出码 " + std::to_string(exit_status);
}

}  // namespace velmo
