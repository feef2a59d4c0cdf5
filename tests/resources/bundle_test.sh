#!/usr/bin/env bash
# Installs the bundle into a temporary prefix, moves it to a path with blanks and
# Chinese characters, starts it under Xvfb, and checks the packaged run: the page is
# read from velmo-resources/, yt-dlp.exe there is used before the one on PATH, and
# history.json is written beside the executable. Then the same for a development run
# (the executable with its files beside it).
# usage: bundle_test.sh BUILD_DIR VELMO_EXECUTABLE
set -euo pipefail
build=$1
executable=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in yt-dlp that records which copy ran.
fake_tool() {
  printf '#!/bin/sh\necho "$0" >> "%s"\necho "T|1|2"\n' "$work/tool-runs" > "$1"
  chmod +x "$1"
}

wait_for() {
  local what=$1 seconds=$2
  for ((i = 0; i < seconds * 10; i++)); do
    [ -e "$what" ] && return 0
    sleep 0.1
  done
  return 1
}

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
read -r -t 20 display <&3 || fail "Xvfb did not start"
pids+=($(pgrep -n -f "Xvfb -displayfd 1 -screen 0 1024x768x24"))
export DISPLAY=":$display"

mkdir -p "$work/path-bin" "$work/home/Desktop"
fake_tool "$work/path-bin/yt-dlp"

run_and_check() {
  local folder=$1 label=$2
  rm -f "$work/tool-runs"
  HOME="$work/home" PATH="$work/path-bin:$PATH" "$folder/velmo" >"$work/$label.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  wait_for "$folder/history.json" 60 || { cat "$work/$label.log" >&2; fail "$label: no history.json beside the executable"; }
  wait_for "$work/tool-runs" 60 || fail "$label: yt-dlp never ran"
  grep -q 'from-probe-page' "$folder/history.json" || fail "$label: history not from the probe page"
  kill "$pid"
}

# Packaged run.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
bundle="$work/moved 目录/velmo bundle"
mkdir -p "$(dirname "$bundle")"
mv "$work/prefix" "$bundle"
[ -x "$bundle/velmo" ] || fail "no executable in the bundle"
[ -f "$bundle/velmo-resources/ui.html" ] || fail "no page in the bundle"
[ -f "$bundle/velmo-resources/icons/hicolor/256x256/apps/io.github.velmo.Velmo.png" ] || fail "no icons in the bundle"
cp "$here/probe_page.html" "$bundle/velmo-resources/ui.html"
fake_tool "$bundle/velmo-resources/yt-dlp.exe"
run_and_check "$bundle" packaged
[ "$(head -n1 "$work/tool-runs")" = "$bundle/velmo-resources/yt-dlp.exe" ] || fail "packaged: ran $(head -n1 "$work/tool-runs")"
[ ! -e "$bundle/velmo-resources/history.json" ] || fail "packaged: history written into the resources"

# Development run: everything beside the executable.
dev="$work/dev"
mkdir -p "$dev"
cp "$executable" "$dev/velmo"
cp "$here/probe_page.html" "$dev/ui.html"
run_and_check "$dev" development
[ "$(head -n1 "$work/tool-runs")" = "$work/path-bin/yt-dlp" ] || fail "development: ran $(head -n1 "$work/tool-runs")"
echo PASS
