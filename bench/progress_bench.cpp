// How much of a download's time is the program's own: the interpreter alone, and
// the whole path from bytes read off the child's pipe to the script text handed
// to the window. Input: every recorded yt-dlp transcript.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/download_output.hpp"
#include "engine/progress_lines.hpp"
#include "shell/report_channel.hpp"
#include "text/unicode_text.hpp"

namespace {

std::string recorded_output() {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(VELMO_TRANSCRIPTS)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    all += content.str();
  }
  return all;
}

std::vector<std::string> trimmed_lines(const std::string& output) {
  std::vector<std::string> lines;
  velmo::LineSplitter splitter;
  auto keep = [&](std::string_view raw) { lines.emplace_back(velmo::text::trim(velmo::text::decode_utf8_lossy(raw))); };
  splitter.feed(output, keep);
  splitter.finish(keep);
  return lines;
}

void BM_Interpreter(benchmark::State& state) {
  const auto lines = trimmed_lines(recorded_output());
  if (lines.empty()) return state.SkipWithError("no recorded transcripts");
  for (auto _ : state) {
    velmo::ProgressLineInterpreter interpreter("⬇ 下载视频");
    for (const auto& line : lines) benchmark::DoNotOptimize(interpreter.interpret(line));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
  state.SetLabel("items = lines");
}
BENCHMARK(BM_Interpreter);

// The window's side of the handover: takes the text and keeps nothing.
class DiscardingWindow final : public velmo::ScriptTarget {
 public:
  void run_script(std::string script) override { benchmark::DoNotOptimize(script.data()); }
};

void BM_PipeToScript(benchmark::State& state) {
  const std::string output = recorded_output();
  const auto line_count = trimmed_lines(output).size();
  if (line_count == 0) return state.SkipWithError("no recorded transcripts");
  velmo::ReportChannel channel;
  channel.attach(std::make_shared<DiscardingWindow>());
  constexpr std::size_t kPipeChunk = 16384;
  for (auto _ : state) {
    velmo::DownloadOutput reader("⬇ 下载视频", channel, 1);
    for (std::size_t at = 0; at < output.size(); at += kPipeChunk) {
      reader.feed(std::string_view(output).substr(at, kPipeChunk));
    }
    reader.finish();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * line_count));
  state.SetLabel("items = lines");
}
BENCHMARK(BM_PipeToScript);

}  // namespace

BENCHMARK_MAIN();
