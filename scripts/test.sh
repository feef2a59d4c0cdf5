#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DVELMO_WERROR=ON
npm ci --prefix tests/page --no-audit --no-fund --loglevel=error
ctest --test-dir build --output-on-failure -j2 --timeout 900
