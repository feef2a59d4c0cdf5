#!/usr/bin/env bash
# Builds the Debian package velmo_<version>_<arch>.deb in its own build folder: the
# /usr install layout, Debian's hardening flags, then `cpack -G DEB`. Prints the
# package's path on its last line.
# usage: package-deb.sh [BUILD_DIR]   (default: build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
# Every hardening feature Debian knows (bindnow included); given on each configure so
# that a reused build folder follows them too.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
mkdir -p "$build"
log="$build/package.log"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DVELMO_INSTALL_LAYOUT=fhs -DVELMO_WERROR=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCHMARKS=OFF >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" >>"$log" 2>&1 || { tail -n 50 "$log" >&2; exit 1; }
rm -f "$build"/velmo_*.deb
(cd "$build" && cpack -G DEB) >>"$log" 2>&1 || { tail -n 50 "$log" >&2; exit 1; }
ls "$(cd "$build" && pwd)"/velmo_*.deb
