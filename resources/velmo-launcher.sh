#!/usr/bin/env bash
# Adds Velmo to (or removes it from) the user's applications menu, pointing at the
# bundle this script sits in. It writes only the entry and its icons, and removes
# only those.
# usage: velmo-launcher.sh install | remove
set -euo pipefail

bundle=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
app_id=@VELMO_APP_ID@
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
entry="$data_home/applications/$app_id.desktop"
icons="$bundle/velmo-resources/icons/hicolor"

# The executable's path as a quoted Exec argument: inside the quotes ", `, $ and \
# take a backslash; then the value itself escapes \ once more, and % is doubled.
exec_value() {
  local quoted=$1
  quoted=${quoted//\\/\\\\}
  quoted=${quoted//\"/\\\"}
  quoted=${quoted//\`/\\\`}
  quoted=${quoted//\$/\\\$}
  quoted="\"$quoted\""
  quoted=${quoted//\\/\\\\}
  quoted=${quoted//%/%%}
  printf '%s' "$quoted"
}

icon_files() {
  (cd "$icons" && find . -type f \( -name "$app_id.png" -o -name "$app_id.svg" \) -printf '%P\n')
}

install_entry() {
  mkdir -p "$(dirname "$entry")"
  local template exec_line
  template=$(<"$bundle/velmo-resources/velmo.desktop.in")
  exec_line=$(exec_value "$bundle/velmo")
  printf '%s\n' "${template//__EXEC__/$exec_line}" > "$entry.tmp"
  mv "$entry.tmp" "$entry"
  while read -r icon; do
    mkdir -p "$data_home/icons/hicolor/$(dirname "$icon")"
    cp "$icons/$icon" "$data_home/icons/hicolor/$icon"
  done < <(icon_files)
  echo "已添加到应用菜单: $entry"
}

remove_entry() {
  rm -f "$entry"
  while read -r icon; do
    rm -f "$data_home/icons/hicolor/$icon"
  done < <(icon_files)
  echo "已从应用菜单移除: $entry"
}

case "${1:-}" in
  install) install_entry ;;
  remove) remove_entry ;;
  *) echo "usage: $0 install | remove" >&2; exit 2 ;;
esac
