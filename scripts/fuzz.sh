#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# usage: scripts/fuzz.sh [seconds per target, default 60]
# Seeds: tests/fuzz/corpus/<target>/. Every input that once crashed a target is kept
# in tests/fuzz/regressions/<target>/ and replayed first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMO_BUILD_APP=OFF -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCHMARKS=OFF -DVELMO_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build "$build" -j"$(nproc)"

# Only what this run finds counts.
rm -rf "$build/artifacts"
mkdir -p "$build/artifacts"
for target in fuzz_resolve fuzz_progress_lines fuzz_js_literal fuzz_history_load fuzz_parts_listing fuzz_openpgp \
  fuzz_danmaku fuzz_list_output fuzz_pasted_text fuzz_zip fuzz_lock_patterns fuzz_session_cookies fuzz_release_texts; do
  binary="$build/tests/fuzz/$target"
  regressions="tests/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$binary" -runs=0 "$regressions"/*
  fi
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "== $target: ${seconds}s"
  "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
    "$work" "tests/fuzz/corpus/$target" 2>&1 | grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done|==|SUMMARY|ERROR|.*deadly)' || true
  if compgen -G "$build/artifacts/$target-*" >/dev/null; then
    echo "$target found a failing input: $(ls "$build/artifacts/$target-"*)" >&2
    exit 1
  fi
done
