#!/usr/bin/env bash
# Installs what building and running the program need, builds the program alone into
# build/, and starts it. The tests and their packages are scripts/test.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
# A new build folder leaves out the tests and benchmarks, whose packages this run does
# not install; a folder that scripts/test.sh configured keeps them.
options=()
[ -f build/CMakeCache.txt ] || options=(-DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCHMARKS=OFF)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build build -j"$(nproc)" --target velmo
# Checked after the build, so that the program is ready once a desktop session is.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Velmo needs a graphical session (no DISPLAY or WAYLAND_DISPLAY): it is built; start ./build/velmo from a desktop session" >&2
  exit 1
fi
exec ./build/velmo
