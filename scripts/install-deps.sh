#!/usr/bin/env bash
# The Debian packages Velmo needs, in groups:
#   run    building and running the program (scripts/run.sh)
#   tests  what only the tests, the Debian package, the sanitizers, the fuzzers, the
#          static checks and the Windows cross build need
#   all    run and tests together (scripts/test.sh)
# usage: install-deps.sh [GROUP]         installs what is missing of the group (default: all)
#        install-deps.sh --list [GROUP]  prints the group's packages, one a line
# Safe to run again: apt-get skips what is already present.
set -euo pipefail

build_packages=(
  cmake g++ make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev nlohmann-json3-dev
  # the program's own HTTPS downloads (libcurl) and signature checks (libcrypto)
  libcurl4-openssl-dev libssl-dev
  # zlib: unpacking the tools' release archives
  zlib1g-dev
  # the QR code encoder the page is assembled with (the login's code is drawn in the page)
  node-qrcode-generator
)
# python3 also assembles the page and the icons at build time.
run_time_packages=(
  # ca-certificates: the system's CA store for the program's own HTTPS downloads
  yt-dlp ffmpeg python3 ca-certificates
  # yt-dlp's access to the desktop keyring, which holds the key of Chromium-family browsers' cookies
  python3-secretstorage
  libgl1-mesa-dri fonts-noto-cjk fonts-noto-color-emoji
)
# None of these may come with the run group (tests/packaging/run_packages_test.py).
# dpkg-dev and shared-mime-info, which the Debian package and the desktop entry checks
# use, come with it: GTK needs shared-mime-info, GTK's development files build-essential.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # keys and release signatures made by the real gpg (the replicas' certificates use
  # openssl, which comes with ca-certificates)
  gnupg
  # virtual display, window driving, desktop entry checks, page tests
  xvfb xauth xdotool x11-utils imagemagick webkit2gtk-driver desktop-file-utils
  # reads the QR code back from a screenshot of the window
  zbar-tools
  # the Debian package: lintian, metainfo validation, the SVG icon's rasterised check
  lintian appstream librsvg2-bin
  # hardening: sanitizer runtimes, fuzzing, static checks
  clang libclang-rt-14-dev clang-tidy clang-format
  chromium
  # Windows build and tests: the mingw-w64 cross compiler (posix threads), zlib built
  # for it, GoogleTest's sources to cross-build it, and wine to run the tests headless
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64
)
# The page tests' npm.
npm_packages=(nodejs npm)

group_packages() {
  case "$1" in
    run) printf '%s\n' "${build_packages[@]}" "${run_time_packages[@]}" ;;
    tests) printf '%s\n' "${test_packages[@]}" "${npm_packages[@]}" ;;
    all) group_packages run && group_packages tests ;;
    *) return 1 ;;
  esac
}
usage="usage: install-deps.sh [--list] [run|tests|all]"

if [ "${1:-}" = --list ]; then
  group_packages "${2:-all}" || { echo "$usage" >&2; exit 2; }
  exit 0
fi
packages_text=$(group_packages "${1:-all}") || { echo "$usage" >&2; exit 2; }
mapfile -t packages <<<"$packages_text"

# This machine's Node.js may come from elsewhere with npm inside; Debian's is only added when none is there.
have_npm=no
command -v npm >/dev/null 2>&1 && have_npm=yes
missing=()
for p in "${packages[@]}"; do
  [ "$have_npm" = yes ] && [[ " ${npm_packages[*]} " == *" $p "* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
