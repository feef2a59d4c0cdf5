#!/usr/bin/env bash
# velmo.exe starts on a bare Windows: every DLL it imports is one of the system's, and
# WebView2Loader.dll (loaded at run time from the program's folder) is not among them.
#   imports_only_system_dlls.sh <objdump> <velmo.exe>
set -euo pipefail
objdump="$1" program="$2"
system_dlls=(advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll kernel32.dll msvcrt.dll
  ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll winhttp.dll ws2_32.dll)
imports="$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')"
if [[ -z "$imports" ]]; then
  echo "no imports read from $program" >&2
  exit 1
fi
status=0
while read -r dll; do
  if [[ " ${system_dlls[*]} " != *" $dll "* && "$dll" != api-ms-win-* ]]; then
    echo "velmo.exe imports $dll, which is not a system DLL" >&2
    status=1
  fi
done <<<"$imports"
exit $status
