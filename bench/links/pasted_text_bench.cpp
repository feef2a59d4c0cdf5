// Reading a long paste: 300 links and ids of every form, with share text around them.
// Goal: well under 50 ms for the whole paste.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/pasted_text.hpp"

namespace {

constexpr int kPieces = 300;

std::string mixed_paste() {
  const char* const forms[] = {
      "【标题 第{}集-哔哩哔哩】 https://b23.tv/Ab{}",
      "https://www.bilibili.com/video/BV1xx411{}?share_source=copy_web&vd_source=0123abcd&p=2",
      "m.bilibili.com/video/av{}?share_medium=android&timestamp=1700000000&unique_k=AbC",
      "ep{}",
      "https://www.bilibili.com/bangumi/play/ss{}?from_spmid=666.25.episode.0",
      "https://space.bilibili.com/{}/lists/3662502?type=season",
      "http://player.bilibili.com/player.html?aid={}&cid=157926707&page=3",
      "https://www.bilibili.com/list/1958703906?sid={}&oid=687146339&bvid=BV1DU4y1r7tz",
      "「直播」https://live.bilibili.com/{}",
      "BV12{}",
  };
  std::string paste;
  for (int i = 0; i < kPieces; ++i) {
    std::string piece = forms[i % std::size(forms)];
    const std::string id = std::to_string(1000 + i);
    for (std::size_t at = piece.find("{}"); at != std::string::npos; at = piece.find("{}"))
      piece.replace(at, 2, id.substr(0, 4));
    paste += piece;
    paste += i % 3 == 0 ? "，" : "\n";
  }
  return paste;
}

void BM_ReadPasted(benchmark::State& state) {
  const std::string paste = mixed_paste();
  std::size_t pieces = 0;
  for (auto _ : state) {
    const std::vector<velmo::PastedPiece> read = velmo::read_pasted(paste);
    pieces = read.size();
    benchmark::DoNotOptimize(read.data());
  }
  // Every piece has its own id: none is dropped as a duplicate.
  if (pieces != kPieces) std::abort();
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["bytes"] = static_cast<double>(paste.size());
}
BENCHMARK(BM_ReadPasted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
