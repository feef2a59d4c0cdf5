// One job's output reader fed arbitrary bytes (invalid UTF-8 included), through to
// the rendered script text: never crashes, every report renders as one call.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/download_output.hpp"
#include "shell/report_channel.hpp"

namespace {

class CheckingWindow final : public velmo::ScriptTarget {
 public:
  void run_script(std::string script) override {
    // Line terminators inside a literal would break the call apart.
    if (script.find('\n') != std::string::npos || script.find('\r') != std::string::npos) std::abort();
    if (script.back() != ')') std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmo::ReportChannel channel;
  channel.attach(std::make_shared<CheckingWindow>());
  velmo::DownloadOutput output("⬇ 下载视频", channel, 1);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Split the input the way a pipe might: the first byte picks the chunk size.
  std::size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) output.feed(bytes.substr(at, chunk));
  output.finish();
  (void)output.announced().final_file();
  (void)output.announced().failure_text(1);
  return 0;
}
