#!/usr/bin/env bash
# Static checks: the checked-in clang-format style over every C++ file, and
# clang-tidy (checked-in configuration) over the program's own sources.
# Needs a configured build/ for its compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
# Files built only for Windows are not in the Linux build's compile commands.
git ls-files 'velmo_app.cpp' 'engine/*.cpp' 'text/*.cpp' 'tools/*.cpp' 'shell/*.cpp' 'history/*.cpp' 'platform/*.cpp' \
  ':!:platform/windows/*' ':!:text/unicode_text_tables.cpp' \
  | xargs -P"$(nproc)" -n4 clang-tidy -p build --quiet
