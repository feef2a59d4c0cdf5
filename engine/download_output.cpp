#include "engine/download_output.hpp"

#include "engine/unicode_text.hpp"

namespace velmo {

void DownloadOutput::handle_line(std::string_view raw) {
  std::string decoded = text::decode_utf8_lossy(raw);
  std::string_view line = text::trim(decoded);
  if (auto progress = interpreter_.interpret(line)) reporter_.progress(*progress);
  auto file = announced_.observe(line);
  if (file && file_named_) file_named_(*file);
}

}  // namespace velmo
