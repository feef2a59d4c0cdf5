#include "engine/download_output.hpp"

#include "text/unicode_text.hpp"

namespace velmo {

void DownloadOutput::handle_line(std::string_view raw) {
  std::string decoded = text::decode_utf8_lossy(raw);
  std::string_view line = text::trim(decoded);
  if (auto progress = interpreter_.interpret(line)) events_.progress(job_, *progress);
  auto file = announced_.observe(line);
  if (file && file_named_) file_named_(*file);
  if (!login_noticed_ && says_login_needed(line)) {
    login_noticed_ = true;
    events_.notice(job_, Notice{"login", std::string(line)});
  }
}

bool DownloadOutput::says_login_needed(std::string_view line) {
  // yt-dlp's extractor prints this as an ordinary line, not as a warning. Its wording
  // changed: 2023.03.04 "you have to login or become premium member to download
  // them", later releases "you have to become a premium member to download them".
  constexpr std::string_view missing = "are missing; you have to ";
  constexpr std::string_view premium = "premium member to download them";
  const std::size_t at = line.find(missing);
  return at != std::string_view::npos && line.find(premium, at + missing.size()) != std::string_view::npos;
}

}  // namespace velmo
