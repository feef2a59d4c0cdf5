#!/usr/bin/env bash
# The Windows stage: cross-builds with mingw-w64 into build-windows and runs the tests
# of the core, the Windows platform layer and the window under wine, headless, in a private wine
# prefix inside that folder. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
stage_start=$SECONDS

# The WebView2 SDK (from NuGet) lets the window itself build; it is fetched once.
webview2_sdk="$(bash scripts/fetch-webview2.sh)"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-posix.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMO_WERROR=ON -DVELMO_WEBVIEW2_SDK="$webview2_sdk"
cmake --build build-windows -j"$(nproc)"
build_done=$SECONDS

# No Mono or Gecko prompts; no wine debug chatter in the test output.
export WINEPREFIX="$PWD/build-windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# One server for every test: starting it per test doubles the run.
prefix_done=$build_done
finish() {
  wineserver -k || true
  echo "Windows stage: $((SECONDS - stage_start)) s (build $((build_done - stage_start)) s," \
    "wine prefix $((prefix_done - build_done)) s, tests $((SECONDS - prefix_done)) s)"
}
trap finish EXIT
# A server this prefix already has (an earlier run by hand) serves as well.
wineserver -p || true
# Makes the prefix the first time and starts its services every time, so that no
# test pays for either (test discovery has a time limit).
wineboot -i
prefix_done=$SECONDS

ctest --test-dir build-windows --output-on-failure -j2 --timeout 600 "$@"
