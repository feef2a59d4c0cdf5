#!/usr/bin/env python3
"""Writes every PNG image held in an .ico file as DIR/<n>x<n>/apps/NAME.png, the
hicolor theme's layout, so the launcher entry shows the window's own icon.

usage: ico_to_pngs.py ICON.ico DIR NAME
"""
import os
import struct
import sys


def main(icon, folder, name):
    data = open(icon, "rb").read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1:
        sys.exit(f"{icon}: not an icon file")
    for i in range(count):
        width, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        image = data[offset:offset + length]
        if not image.startswith(b"\x89PNG\r\n\x1a\n"):
            continue
        size = width or 256
        target = os.path.join(folder, f"{size}x{size}", "apps")
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, name + ".png"), "wb") as out:
            out.write(image)


if __name__ == "__main__":
    main(*sys.argv[1:4])
