#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Velmo needs.
# Safe to run again: apt-get skips what is already present.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the program's own HTTPS downloads and release signature checks
  libcurl4-openssl-dev libssl-dev
  # run time (ca-certificates: the system's CA store for the program's own HTTPS downloads)
  yt-dlp ffmpeg python3 ca-certificates
  # yt-dlp's access to the desktop keyring, which holds the key of Chromium-family browsers' cookies
  python3-secretstorage
  libgl1-mesa-dri fonts-noto-cjk fonts-noto-color-emoji
  # tests: the loopback replicas' certificates, virtual display, window driving, desktop entry checks, page tests
  openssl xvfb xauth xdotool x11-utils imagemagick webkit2gtk-driver desktop-file-utils shared-mime-info
  # tests: keys and release signatures made by the real gpg
  gnupg
  # the Debian package: shlibdeps, lintian, metainfo validation, the SVG icon's rasterised check
  dpkg-dev lintian appstream librsvg2-bin
  # hardening: sanitizer runtimes, fuzzing, static checks
  clang libclang-rt-14-dev clang-tidy clang-format
  chromium
  # Windows build and tests: the mingw-w64 cross compiler (posix threads), GoogleTest's
  # sources to cross-build it, and wine to run the tests headless
  g++-mingw-w64-x86-64-posix googletest wine wine64
)
# This machine's Node.js may come from elsewhere with npm inside; only add Debian's when none is there.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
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
