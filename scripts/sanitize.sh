#!/usr/bin/env bash
# Builds the portable core and its tests with sanitizers and runs them.
#   address: AddressSanitizer + UndefinedBehaviorSanitizer over the unit and end-to-end tests
#   thread:  ThreadSanitizer over the tests that run many jobs or report from many threads
# usage: scripts/sanitize.sh address|thread
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:?usage: sanitize.sh address|thread}
case "$mode" in
  address) sanitizers=address,undefined; build=build-asan ;;
  thread) sanitizers=thread; build=build-tsan ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
# Warnings are enforced by the main build; GCC reports false ones under instrumentation.
# -O1 -g1 is what the sanitizers' reports need (inlining kept low, line tables) and
# compiles in about half the time of -O2 -g.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DVELMO_WERROR=OFF -DVELMO_SANITIZE="$sanitizers" \
  -DVELMO_BUILD_APP=OFF -DVELMO_BUILD_BENCHMARKS=OFF >/dev/null
# The thread run needs only the two programs its tests run.
if [ "$mode" = address ]; then
  cmake --build "$build" -j"$(nproc)"
else
  cmake --build "$build" -j"$(nproc)" --target velmo_shell_tests velmo_fake_tool_tests
fi
export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if [ "$mode" = address ]; then
  ctest --test-dir "$build" --output-on-failure -j2 -LE page --timeout 900
else
  ctest --test-dir "$build" --output-on-failure -j2 -L concurrency --timeout 900
fi
