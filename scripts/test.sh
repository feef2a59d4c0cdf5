#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test:
# the main suite (unit, end-to-end, page, window), the Debian package (built,
# installed, used and purged), the Windows cross build under wine, then the
# sanitizer runs, the fuzzers for a bounded time, and the static checks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DVELMO_WERROR=ON
npm ci --prefix tests/page --no-audit --no-fund --loglevel=error
ctest --test-dir build --output-on-failure -j2 --timeout 900
started=$SECONDS
bash tests/packaging/deb_install_test.sh
echo "Debian package stage: $((SECONDS - started)) s"
bash scripts/windows-tests.sh
bash scripts/sanitize.sh address
bash scripts/sanitize.sh thread
bash scripts/fuzz.sh "${VELMO_FUZZ_SECONDS:-60}"
bash scripts/lint.sh
