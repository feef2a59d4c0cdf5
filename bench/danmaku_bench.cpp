// Converting a long, busy video's danmaku: the XML read, the ASS written, and both.
// Input: a generated file shaped like the site's (mostly scrolling comments, some top
// and bottom ones, a few positioned ones; Chinese and Latin text of 2 to 40
// characters; times spread over two hours, in no order).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "danmaku/ass_writer.hpp"
#include "danmaku/danmaku_xml.hpp"

namespace {

// The seed is fixed, so one build generates the same text for a given count on every run and its
// timings can be compared.
std::string generated_xml(std::int64_t count) {
  std::uint32_t state = 2024;
  // The comma operator updates the state first and then yields its upper 24 bits, 0 to 16777215;
  // the low bits of such a generator repeat after short cycles.
  auto next = [&state] { return state = state * 1664525u + 1013904223u, state >> 8; };
  // Repeats set the shares: 16 of 20 are mode 1, two are 5, one is 4 and one is 7. The moduli
  // below must match the lengths of these arrays.
  const int modes[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 5, 4, 7};
  const int sizes[] = {25, 25, 25, 25, 18, 36};
  const std::string_view words[] = {"哈哈哈", "前方高能", "awsl",   "草",   "泪目",
                                    "2333",   "打卡",     "名场面", "yyds", "？？？"};
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver>";
  for (std::int64_t i = 0; i < count; ++i) {
    // Hundredths of a second below 7200: a draw of 123456 gives 1234.56.
    const double seconds = static_cast<double>(next() % 720000) / 100;
    // About one comment in five gets a random colour, the rest white (16777215).
    xml += "<d p=\"" + std::to_string(seconds) + "," + std::to_string(modes[next() % 20]) + "," +
           std::to_string(sizes[next() % 6]) + "," + std::to_string(next() % 5 == 0 ? next() & 0xFFFFFF : 16777215) +
           ",1700000000,0,ab12cd34," + std::to_string(1000000 + i) + ",10\">";
    for (std::uint32_t words_left = 1 + next() % 6; words_left > 0; --words_left) xml += words[next() % 10];
    // Escaped characters in about a tenth of the comments make the reader decode entities too.
    if (next() % 10 == 0) xml += " &amp; &lt;3";
    xml += "</d>";
  }
  return xml + "</i>";
}

// The XML is built before the timed loop; freeing each parsed result falls inside it.
void BM_Read(benchmark::State& state) {
  const std::string xml = generated_xml(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(velmo::danmaku::read_danmaku_xml(xml));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}
// The two sizes are a factor of ten apart, so a time that grows much more than tenfold shows a
// cost that is not linear.
BENCHMARK(BM_Read)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Parsing happens once, outside the loop, so only write_ass is timed. The item rate counts the
// comments generated, while the counter shows how many write_ass reported as written.
void BM_Write(benchmark::State& state) {
  const auto list = velmo::danmaku::read_danmaku_xml(generated_xml(state.range(0)));
  std::size_t written = 0;
  for (auto _ : state) {
    const auto result = velmo::danmaku::write_ass(list);
    written = result.counts.written;
    benchmark::DoNotOptimize(result.text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["written"] = static_cast<double>(written);
}
BENCHMARK(BM_Write)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state) {
  const std::string xml = generated_xml(state.range(0));
  for (auto _ : state) {
    // The parsed list is a temporary, so its release is timed as well.
    const auto result = velmo::danmaku::write_ass(velmo::danmaku::read_danmaku_xml(xml));
    benchmark::DoNotOptimize(result.text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Convert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
