#!/usr/bin/env bash
# Static checks: the checked-in clang-format style over every C++ file, the direction
# of includes between the program's folders, eslint over the page's scripts, and
# clang-tidy (checked-in configuration) over the program's own sources.
# Needs a configured build/ for its compile commands, and eslint from
# `npm ci --prefix tests/page`.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
python3 scripts/check_layers.py
tests/page/node_modules/.bin/eslint -c resources/page/eslint.config.js resources/page/js
# Files built only for Windows are not in the Linux build's compile commands.
git ls-files 'velmo_app.cpp' 'engine/*.cpp' 'text/*.cpp' 'danmaku/*.cpp' 'tools/*.cpp' 'shell/*.cpp' 'history/*.cpp' 'settings/*.cpp' 'account/*.cpp' \
  'platform/*.cpp' 'window/*.cpp' ':!:platform/windows/*' ':!:window/win32/*' ':!:window/webview2/*' ':!:text/unicode_text_tables.cpp' \
  | xargs -P"$(nproc)" -n4 clang-tidy -p build --quiet
