#!/bin/bash
# The Windows folder dialog under wine on its own Xvfb, driven with xdotool as a user
# would: a folder typed relative to the start folder is chosen; Escape cancels.
# It runs in a wine prefix of its own, whose server starts with this display: a server
# that was started without one (as the rest of the Windows stage runs) shows no window.
# Usage: folder_dialog_test.sh WINE PROBE_EXE
set -u
wine=$1
probe=$2
failures=0
work=$(mktemp -d)
xvfb_pid=
probe_pid=
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null
  [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export WINEDEBUG=-all WINEPREFIX="$work/prefix" WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot -i >/dev/null 2>&1

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Starts the probe in START, waits for its dialog, sends the keys, and prints what the
# probe wrote once it has ended.
choose() {
  local start=$1
  shift
  "$wine" "$probe" "$(windows_path "$start")" >"$work/out" 2>"$work/err" &
  probe_pid=$!
  local dialog=
  for _ in $(seq 240); do
    dialog=$(xdotool search --onlyvisible --name '^选择文件夹$' 2>/dev/null | head -1)
    [ -n "$dialog" ] && break
    sleep 0.25
  done
  if [ -z "$dialog" ]; then
    echo "no dialog appeared; the probe said: $(cat "$work/err")" >&2
    kill "$probe_pid" 2>/dev/null
    return 1
  fi
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  sleep 0.5
  "$@"
  for _ in $(seq 120); do kill -0 "$probe_pid" 2>/dev/null || break; sleep 0.25; done
  if kill -0 "$probe_pid" 2>/dev/null; then
    echo "the dialog did not close" >&2
    kill "$probe_pid" 2>/dev/null
    return 1
  fi
  probe_pid=
  cat "$work/out"
}

expect() {
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected [$3], got [$2]"
    failures=$((failures + 1))
  fi
}

start="$work/起点 视频"
mkdir -p "$start/chosen"

# A bare name is looked up in the folder the dialog shows, which proves it started in $start.
answer=$(choose "$start" sh -c 'xdotool type --delay 40 chosen; sleep 0.3; xdotool key Return')
expect "a folder typed in the start folder is chosen" "$answer" "$(windows_path "$start/chosen")"

answer=$(choose "$start" sh -c 'xdotool key Escape')
expect "Escape cancels with empty text" "$answer" ""

echo "$((2 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
