#!/usr/bin/env bash
# The bundle's launcher script adds a valid desktop entry that starts this bundle,
# and removing it leaves the user's data folder exactly as it was.
# usage: launcher_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
bundle="$work/a \"quoted\" \$dir 100% 中文"
mv "$work/prefix" "$bundle"
export XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME/applications"
echo "someone else's" > "$XDG_DATA_HOME/applications/other.desktop"
before=$(cd "$XDG_DATA_HOME" && find . | sort)

bash "$bundle/velmo-launcher.sh" install >/dev/null
app_id=io.github.velmo.Velmo
entry="$XDG_DATA_HOME/applications/$app_id.desktop"
[ -f "$entry" ] || fail "no entry"
desktop-file-validate "$entry" || fail "entry does not validate"
grep -qx 'Name=Velmo视频下载器' "$entry" || fail "name"
grep -qx 'Categories=Network;AudioVideo;' "$entry" || fail "categories"
grep -qx "StartupWMClass=$app_id" "$entry" || fail "window class"
grep -qx "Icon=$app_id" "$entry" || fail "icon name"
[ -f "$XDG_DATA_HOME/icons/hicolor/48x48/apps/$app_id.png" ] || fail "icon not installed"
[ -f "$XDG_DATA_HOME/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "scalable icon not installed"
cmp -s "$XDG_DATA_HOME/icons/hicolor/256x256/apps/$app_id.png" "$bundle/velmo-resources/icons/hicolor/256x256/apps/$app_id.png" || fail "icon differs"

# The Exec line reads back, by the desktop entry rules, as the bundle's executable,
# however odd its path.
command_line=$(python3 - "$entry" <<'PY'
import sys
value = [l for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if l.startswith("Exec=")][0][5:]
# String escapes first.
text, i = "", 0
while i < len(value):
    if value[i] == "\\" and i + 1 < len(value):
        text += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
        i += 2
    else:
        text += value[i]
        i += 1
# Then quoting: inside double quotes a backslash escapes " ` $ and itself.
args, current, quoted, i = [], None, False, 0
while i < len(text):
    c = text[i]
    if quoted and c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
        current = (current or "") + text[i + 1]
        i += 2
        continue
    if c == '"':
        quoted = not quoted
        current = current or ""
    elif c == " " and not quoted:
        if current is not None:
            args.append(current)
        current = None
    else:
        current = (current or "") + c
    i += 1
if current is not None:
    args.append(current)
print(args[0].replace("%%", "%"))
PY
)
[ "$command_line" = "$bundle/velmo" ] || fail "Exec reads back as '$command_line'"

bash "$bundle/velmo-launcher.sh" remove >/dev/null
after=$(cd "$XDG_DATA_HOME" && find . -type f | sort)
[ "$after" = "./applications/other.desktop" ] || fail "left behind: $after"
[ "$(cat "$XDG_DATA_HOME/applications/other.desktop")" = "someone else's" ] || fail "touched another entry"
echo PASS
