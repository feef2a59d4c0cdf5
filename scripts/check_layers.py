#!/usr/bin/env python3
"""Fails when a folder of the program includes a header of a folder above it.

The floors, lowest first; a folder may include its own headers and those of the
floors below it (README, "Layout"). velmo_app.cpp, tests and benchmarks sit on top.
"""
import pathlib
import re
import subprocess
import sys

FLOORS = ["platform", "text", "danmaku", "engine", "tools", "history", "settings", "account", "shell", "window"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.MULTILINE)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    files = subprocess.run(["git", "ls-files", "--", *(f"{floor}/*" for floor in FLOORS)], cwd=root,
                           check=True, capture_output=True, text=True).stdout.split()
    wrong = []
    for name in files:
        if not name.endswith((".cpp", ".hpp")):
            continue
        floor = FLOORS.index(name.split("/", 1)[0])
        text = (root / name).read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if target in FLOORS and FLOORS.index(target) > floor:
                line = text.count("\n", 0, match.start()) + 1
                wrong.append(f"{name}:{line}: {FLOORS[floor]}/ includes {target}/, a floor above it")
    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
