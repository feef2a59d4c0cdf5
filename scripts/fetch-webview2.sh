#!/usr/bin/env bash
# Fetches the WebView2 SDK (the NuGet package Microsoft.Web.WebView2, at the version
# cmake/webview2/packages.csproj names) with `dotnet restore` and prints the package's
# folder, which the Windows build takes as -DVELMO_WEBVIEW2_SDK=<folder>.
#   scripts/fetch-webview2.sh [packages folder]   (default: build-windows/_deps/nuget)
# Does nothing but print the folder when the package is already there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
project="$root/cmake/webview2/packages.csproj"
packages="${1:-$root/build-windows/_deps/nuget}"
mkdir -p "$packages"
packages="$(cd "$packages" && pwd)"

version="$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$project")"
folder="$packages/microsoft.web.webview2/$version"
if [[ ! -f "$folder/build/native/include/WebView2.h" || ! -f "$folder/build/native/x64/WebView2Loader.dll" ]]; then
  if ! command -v dotnet >/dev/null; then
    echo "fetch-webview2.sh: dotnet is not on PATH; it is needed to fetch the WebView2 SDK from NuGet" >&2
    exit 1
  fi
  # dotnet writes its restore files beside the project; a scratch copy keeps the checkout clean.
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  cp "$project" "$scratch/"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$scratch/packages.csproj" --packages "$packages" >&2
  if [[ ! -f "$folder/build/native/include/WebView2.h" ]]; then
    echo "fetch-webview2.sh: the restore left no WebView2.h under $folder" >&2
    exit 1
  fi
fi
echo "$folder"
