// A history of 1,000,000 finished downloads: the time until the list is read and the
// memory the program holds for it (Linux: VmRSS and VmHWM of /proc/self/status), a page
// with and without a search, and adding an item.
// Run with build/bench/velmo_history_bench.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "history/history_list.hpp"
#include "history/history_store.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kItems = 1'000'000;

// Kibibytes of a line of /proc/self/status such as "VmRSS:"; 0 where there is none.
double status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stod(line.substr(field.size()));
  return 0;
}

// Written a block at a time, so that making the file costs the process little memory.
fs::path write_history(int items) {
  const fs::path file = fs::temp_directory_path() / "velmo-history-bench" / "history.json";
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::string folder = "/home/张三/Desktop/Velmo下载";
  std::string block = "[";
  for (int i = 0; i < items; ++i) {
    const std::string name = "【合集】夜间散步的城市风景 第" + std::to_string(i) + "集.mp4";
    block += i == 0 ? "\n {" : ",\n {";
    block += "\n  \"file\": ";
    velmo::history::append_written_string(block, name);
    block += ",\n  \"size\": \"" + std::to_string(i % 997) + ".5 MB\",\n  \"time\": \"12:34:56\",\n  \"folder\": ";
    velmo::history::append_written_string(block, folder);
    block += ",\n  \"path\": ";
    velmo::history::append_written_string(block, folder + "/" + name);
    block += "\n }";
    if (block.size() > (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block << "\n]";
  return file;
}

void BM_OpenMillionItemHistory(benchmark::State& state) {
  const fs::path file = write_history(kItems);
  const double file_mib = static_cast<double>(fs::file_size(file)) / 1048576.0;
  const double before_kib = status_kib("VmRSS:");
  double held_kib = 0;
  for (auto _ : state) {
    velmo::history::HistoryList list(file);
    benchmark::DoNotOptimize(list.size());
    held_kib = status_kib("VmRSS:") - before_kib;
  }
  state.counters["file_MiB"] = file_mib;
  state.counters["held_MiB"] = held_kib / 1024.0;
  state.counters["peak_rss_MiB"] = status_kib("VmHWM:") / 1024.0;
  fs::remove_all(file.parent_path());
}
BENCHMARK(BM_OpenMillionItemHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PageAndSearchMillionItems(benchmark::State& state) {
  const fs::path file = write_history(kItems);
  velmo::history::HistoryList list(file);
  const std::string search = state.range(0) == 0 ? "" : "第999999集";
  for (auto _ : state) benchmark::DoNotOptimize(list.page(0, 200, search));
  fs::remove_all(file.parent_path());
}
BENCHMARK(BM_PageAndSearchMillionItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A finished download joining the list: the whole file is written again, durably.
void BM_AddToMillionItems(benchmark::State& state) {
  const fs::path file = write_history(kItems);
  velmo::history::HistoryList list(file);
  const velmo::HistoryItem item{"新的一集.mp4", "1.0 MB", "08:00:00", "/home/张三/Desktop/Velmo下载",
                                "/home/张三/Desktop/Velmo下载/新的一集.mp4"};
  for (auto _ : state) benchmark::DoNotOptimize(list.add(item));
  state.counters["peak_rss_MiB"] = status_kib("VmHWM:") / 1024.0;
  fs::remove_all(file.parent_path());
}
BENCHMARK(BM_AddToMillionItems)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
