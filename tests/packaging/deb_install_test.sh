#!/usr/bin/env bash
# The Debian package from end to end, as root on a machine where velmo is not
# installed: build it, check it with lintian, install it with apt-get, use it as a
# new unprivileged user under Xvfb (deb_session.py), purge it and check that nothing
# of it is left but that user's data. Every step it takes is undone on the way out,
# also when it fails half-way: the package purged, the packages its install pulled
# in purged, the user and its home removed, the work folder deleted.
# usage: deb_install_test.sh [DEB_BUILD_DIR]   (default: build-deb in the source tree)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$source_dir/build-deb}
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root: it installs a package and adds a user"
if dpkg-query -W -f='${Status}' velmo 2>/dev/null | grep -q installed; then
  fail "velmo is installed already; this test would remove it"
fi
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y "$@"; }
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }

work=$(mktemp -d)
chmod 755 "$work"
user="velmo-deb-$$"
session_pid=
added_packages=()
cleanup() {
  local status=$?
  set +e
  if [ -n "$session_pid" ] && kill -0 "$session_pid" 2>/dev/null; then
    kill -KILL -- "-$session_pid" 2>/dev/null
    wait "$session_pid" 2>/dev/null
  fi
  if dpkg-query -W -f='${Status}' velmo 2>/dev/null | grep -q installed; then apt_get purge velmo >/dev/null; fi
  [ ${#added_packages[@]} -eq 0 ] || apt_get purge "${added_packages[@]}" >/dev/null
  if id "$user" >/dev/null 2>&1; then userdel -r "$user" 2>/dev/null || userdel -r -f "$user"; fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM

deb=$(bash "$source_dir/scripts/package-deb.sh" "$build_dir" | tail -n 1)
[ -f "$deb" ] || fail "no package built"
case "$(basename "$deb")" in
  velmo_*_"$(dpkg --print-architecture)".deb) ;;
  *) fail "package name $(basename "$deb")" ;;
esac
echo "built $deb"

# Debian's own checks: errors fail the test, the remaining warnings are shown.
lintian --fail-on error --tag-display-limit 0 --display-info "$deb" | tee "$work/lintian.txt" || fail "lintian found errors"
dpkg-deb --field "$deb" Depends Recommends | tee "$work/fields.txt"
grep -q '^Recommends: yt-dlp, ffmpeg, python3-secretstorage$' "$work/fields.txt" || fail "Recommends"
grep -q '^Depends: .*libwebkit2gtk-4.1' "$work/fields.txt" || fail "Depends lacks what the binary links"

before=$(installed_packages)
apt_get install --no-install-recommends "$deb" >"$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get install"; }
mapfile -t added_packages < <(comm -13 <(echo "$before") <(installed_packages) | grep -vx velmo)
[ ${#added_packages[@]} -eq 0 ] || echo "the install pulled in: ${added_packages[*]}"
dpkg -L velmo | sort > "$work/owned.txt"
for path in /usr/bin/velmo /usr/share/velmo/ui.html /usr/share/velmo/velmo_icon.ico \
  /usr/share/applications/io.github.velmo.Velmo.desktop /usr/share/metainfo/io.github.velmo.Velmo.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/io.github.velmo.Velmo.png \
  /usr/share/icons/hicolor/scalable/apps/io.github.velmo.Velmo.svg /usr/share/doc/velmo/copyright; do
  grep -qx "$path" "$work/owned.txt" && [ -e "$path" ] || fail "not installed: $path"
done

# The user's session, with its own home and nothing of root's environment.
useradd --create-home --home-dir "$work/home" --shell /bin/sh --user-group "$user"
home="$work/home"
cp "$source_dir/tests/window/guikit.py" "$source_dir/tests/packaging/deb_session.py" "$work/"
chmod 644 "$work/guikit.py" "$work/deb_session.py"
setsid runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  python3 "$work/deb_session.py" "$work" &
session_pid=$!
wait "$session_pid" || fail "the user's session failed"
session_pid=
history="$home/.local/share/velmo/history.json"
[ -f "$history" ] || fail "no $history"
[ "$(stat -c %U "$history")" = "$user" ] || fail "history.json is not the user's"
[ ! -e /usr/bin/history.json ] || fail "history written beside the executable"

apt_get purge velmo >"$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt-get purge"; }
# What the package owned is gone; a folder may stay only when another package owns it too.
while read -r path; do
  [ -e "$path" ] || continue
  [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 || fail "left after purge: $path"
done < "$work/owned.txt"
[ -f "$history" ] || fail "the purge removed the user's data"
echo PASS
