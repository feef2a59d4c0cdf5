#!/usr/bin/env bash
# Installs every package and builds Velmo with its tests and benchmarks into build/.
# Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh all
# Given every time: scripts/run.sh may have made build/ without them.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_BUILD_TESTS=ON -DVELMO_BUILD_BENCHMARKS=ON "$@"
cmake --build build -j"$(nproc)"
