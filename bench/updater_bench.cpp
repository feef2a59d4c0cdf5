// The updater against the release host replica: a check that finds nothing to do,
// and a full install of yt-dlp 2026.08.19 (newest tag, signature, download, unpack,
// compile, --version, switch). Run with build/bench/velmo_updater_bench.

#include <benchmark/benchmark.h>

#include "release_maker.hpp"
#include "support/release_host.hpp"
#include "support/script_server.hpp"
#include "support/temp_folder.hpp"
#include "tools/ytdlp_updater.hpp"

namespace velmo {
namespace {

// One test key both signs the release and is handed to the updater, so the two sides match.
// Members are built in declaration order and host takes the path of releases, so releases must
// stay declared before it.
struct Replica {
  testing::TestSigningKey key;
  testing::TempFolder releases;
  testing::ReleaseHost host{releases.path()};

  Replica() {
    const auto files = testing::signed_release(testing::read_whole_file(VELMO_TEST_YTDLP_ZIPAPP), key);
    testing::write_release(
        releases.path(), "2026.08.19",
        {{"yt-dlp", files.asset}, {"SHA2-256SUMS", files.sums}, {"SHA2-256SUMS.sig", files.signature}});
  }

  // The result points at this object's key instead of holding a copy, so the replica must outlive
  // the updaters configured from it.
  UpdaterConfig config(const std::filesystem::path& root) const {
    UpdaterConfig config;
    config.root = root;
    config.python = testing::test_python();
    config.key = &key.key();
    config.trust = host.trust();
    return config;
  }
};

// Built on the first call and shared by both benchmarks, which make that call before the timed
// loop or while timing is paused.
Replica& replica() {
  static Replica instance;
  return instance;
}

void nothing_to_do(benchmark::State& state) {
  const testing::TempFolder data;
  YtdlpUpdater updater(replica().config(data.path() / "yt-dlp"));
  for (auto _ : state) {
    const auto outcome = updater.update("2026.08.19", {});
    if (outcome.status != UpdateOutcome::Status::up_to_date) state.SkipWithError(outcome.message.c_str());
  }
}
BENCHMARK(nothing_to_do)->Unit(benchmark::kMillisecond)->Iterations(10);

void full_install(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      // A new folder per iteration means no earlier install is found. The block closes while
      // timing is paused, so deleting the folder is not measured.
      const testing::TempFolder data;
      YtdlpUpdater updater(replica().config(data.path() / "yt-dlp"));
      state.ResumeTiming();
      const auto outcome = updater.update("", {});
      state.PauseTiming();
      if (outcome.status != UpdateOutcome::Status::installed) state.SkipWithError(outcome.detail.c_str());
    }
    state.ResumeTiming();
  }
}
BENCHMARK(full_install)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velmo

BENCHMARK_MAIN();
