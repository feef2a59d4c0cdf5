#!/usr/bin/env bash
# Packs the Windows build into velmo-<version>-windows-x64.zip: velmo.exe (without its
# debugging sections), WebView2Loader.dll with its licence, the page, the icon and a
# short README. Run after scripts/windows-tests.sh (or a build of build-windows with
# the WebView2 SDK).
#   scripts/package-windows.sh [build folder] [output folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-windows}" && pwd)"
output="$(mkdir -p "${2:-$build}" && cd "${2:-$build}" && pwd)"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version="$(cache_value CMAKE_PROJECT_VERSION)"
sdk="$(cache_value VELMO_WEBVIEW2_SDK)"
for needed in "$build/velmo.exe" "$build/ui.html" "$build/WebView2Loader.dll" "$sdk/LICENSE.txt"; do
  if [[ ! -f "$needed" ]]; then
    echo "package-windows.sh: $needed is missing (build with -DVELMO_WEBVIEW2_SDK first)" >&2
    exit 1
  fi
done

name="velmo-$version-windows-x64"
staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
folder="$staging/$name"
mkdir -p "$folder"
x86_64-w64-mingw32-strip --strip-debug -o "$folder/velmo.exe" "$build/velmo.exe"
cp "$build/ui.html" "$build/WebView2Loader.dll" "$root/resources/velmo_icon.ico" "$folder/"
cp "$sdk/LICENSE.txt" "$folder/WebView2Loader-LICENSE.txt"
sed -n '/^Files: usr\/share\/velmo\/ui.html/,$p' "$root/packaging/copyright" > "$folder/qrcode-generator-LICENSE.txt"
cat > "$folder/README.txt" <<TEXT
Velmo视频下载器 $version (Windows x64)

解压后运行 velmo.exe。所有文件需放在同一个文件夹中。
Run velmo.exe after unpacking; keep every file in the same folder.

需要 Microsoft Edge WebView2 运行时 (Windows 11 自带)。下载 / download:
https://go.microsoft.com/fwlink/p/?LinkId=2124703

下载记录与设置保存在本文件夹中 (history.json, settings.json)。
The download list and settings are kept in this folder.

yt-dlp.exe 与 ffmpeg.exe 放在本文件夹中即可被使用；Velmo 也可以自行下载 yt-dlp。
Put yt-dlp.exe and ffmpeg.exe in this folder to use them; Velmo can also fetch yt-dlp itself.

WebView2Loader.dll: Microsoft, see WebView2Loader-LICENSE.txt.
ui.html includes qrcode-generator (c) 2009 Kazuhiko Arase, MIT licence, see qrcode-generator-LICENSE.txt.
TEXT
sed -i 's/$/\r/' "$folder/README.txt"

archive="$output/$name.zip"
rm -f "$archive"
python3 - "$staging" "$name" "$archive" <<'PY'
import os, sys, zipfile
staging, name, archive = sys.argv[1:]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for file in sorted(os.listdir(os.path.join(staging, name))):
        z.write(os.path.join(staging, name, file), f"{name}/{file}")
PY
echo "$archive"
