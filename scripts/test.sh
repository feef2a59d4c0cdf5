#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test:
# the main suite (unit, end-to-end, page, window), the Debian package (built,
# installed, used and purged), the Windows cross build under wine, then the
# sanitizer runs, the fuzzers for a bounded time, and the static checks.
# usage: test.sh           everything, as CI runs it
#        test.sh quick     the daily loop: build, then only the unit tier (label unit,
#                          history and settings: no servers, windows or browsers)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = quick ]; then
  bash scripts/build.sh -DVELMO_WERROR=ON
  exec ctest --test-dir build --output-on-failure -j"$(nproc)" -L '^(unit|history|settings)$' --timeout 300
fi
stage() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  echo "== stage $name: $((SECONDS - started)) s"
}
stage build bash scripts/build.sh -DVELMO_WERROR=ON
stage page-deps npm ci --prefix tests/page --no-audit --no-fund --loglevel=error
stage main-tests ctest --test-dir build --output-on-failure -j2 --timeout 900
stage debian bash tests/packaging/deb_install_test.sh
stage windows bash scripts/windows-tests.sh
stage asan bash scripts/sanitize.sh address
stage tsan bash scripts/sanitize.sh thread
# The fuzzers run for a fixed time on one core each: the static checks take the other
# meanwhile (thirteen targets at 45 s take about as long as they do on two cores).
# Their output follows once both have ended.
lint_log=$(mktemp)
stage lint bash scripts/lint.sh >"$lint_log" 2>&1 &
lint_pid=$!
fuzz_status=0
stage fuzz bash scripts/fuzz.sh "${VELMO_FUZZ_SECONDS:-45}" || fuzz_status=$?
lint_status=0
wait "$lint_pid" || lint_status=$?
cat "$lint_log"
rm -f "$lint_log"
[ "$fuzz_status" -eq 0 ] && [ "$lint_status" -eq 0 ]
