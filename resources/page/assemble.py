#!/usr/bin/env python3
"""Builds the one self-contained page from its parts.

A line of the template whose only content is `@include <file>` is replaced by that
file's text (relative to the template's folder; parts may include parts). A line
`@library <name> <global> <registry key>` is replaced by the JavaScript library given
on the command line as NAME=PATH, run inside a function of its own so that its
top-level names stay out of the page's window; the function hands the library's
`<global>` to `velmo.<registry key>`. The result is written atomically so a running
test never reads half a page.
"""
import os
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r"^\s*@include\s+(\S+)\s*$")
LIBRARY = re.compile(r"^\s*@library\s+(\S+)\s+([A-Za-z_$][\w$]*)\s+([A-Za-z_$][\w$]*)\s*$")


def library(match, libraries: dict) -> str:
    name, global_name, key = match.groups()
    if name not in libraries:
        sys.exit(f"assemble: no file given for the library {name} (pass {name}=PATH)")
    text = Path(libraries[name]).read_text(encoding="utf-8")
    # The page's scripts are inline: this would end the script element early.
    if re.search(r"</script|<!--", text, re.IGNORECASE):
        sys.exit(f"assemble: the library {name} holds text that ends an inline script")
    return f"velmo.{key} = (function () {{\n{text}\nreturn {global_name};\n}})();\n"


def expand(path: Path, seen: tuple, libraries: dict) -> str:
    if path in seen:
        sys.exit(f"assemble: {path} includes itself")
    out = []
    for line in path.read_text(encoding="utf-8").splitlines(keepends=True):
        match = INCLUDE.match(line)
        if match is None:
            used = LIBRARY.match(line)
            out.append(line if used is None else library(used, libraries))
            continue
        part = (path.parent / match.group(1)).resolve()
        if not part.is_file():
            sys.exit(f"assemble: {path}: no such part {match.group(1)}")
        text = expand(part, seen + (path,), libraries)
        out.append(text if text.endswith("\n") else text + "\n")
    return "".join(out)


def main() -> None:
    if len(sys.argv) < 3 or not all("=" in arg for arg in sys.argv[3:]):
        sys.exit("usage: assemble.py TEMPLATE OUTPUT [LIBRARY=PATH ...]")
    template, output = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    libraries = dict(arg.split("=", 1) for arg in sys.argv[3:])
    text = expand(template, (), libraries)
    temp = output.with_name(output.name + ".tmp")
    temp.write_text(text, encoding="utf-8")
    os.replace(temp, output)


if __name__ == "__main__":
    main()
