#!/usr/bin/env python3
"""Builds the one self-contained page from its parts.

A line of the template whose only content is `@include <file>` is replaced by that
file's text (relative to the template's folder; parts may include parts). The result
is written atomically so a running test never reads half a page.
"""
import os
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r"^\s*@include\s+(\S+)\s*$")


def expand(path: Path, seen: tuple) -> str:
    if path in seen:
        sys.exit(f"assemble: {path} includes itself")
    out = []
    for line in path.read_text(encoding="utf-8").splitlines(keepends=True):
        match = INCLUDE.match(line)
        if match is None:
            out.append(line)
            continue
        part = (path.parent / match.group(1)).resolve()
        if not part.is_file():
            sys.exit(f"assemble: {path}: no such part {match.group(1)}")
        text = expand(part, seen + (path,))
        out.append(text if text.endswith("\n") else text + "\n")
    return "".join(out)


def main() -> None:
    if len(sys.argv) != 3:
        sys.exit("usage: assemble.py TEMPLATE OUTPUT")
    template, output = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    text = expand(template, ())
    temp = output.with_name(output.name + ".tmp")
    temp.write_text(text, encoding="utf-8")
    os.replace(temp, output)


if __name__ == "__main__":
    main()
