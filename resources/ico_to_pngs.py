#!/usr/bin/env python3
"""Writes every image of an .ico file as DIR/<n>x<n>/apps/NAME.png, the hicolor
theme's layout, so the launcher entry shows the window's own icon. Handles PNG
entries and uncompressed 32-bit bitmap entries.

usage: ico_to_pngs.py ICON.ico DIR NAME
"""
import os
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_from_bitmap(entry):
    size, width, height, _, bits = struct.unpack_from("<IiiHH", entry, 0)
    if bits != 32:
        raise ValueError(f"{bits}-bit icon images are not handled")
    height //= 2
    pixels = entry[size:size + width * height * 4]
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray([0])
        for x in range(width):
            b, g, r, a = pixels[(y * width + x) * 4:(y * width + x) * 4 + 4]
            row += bytes((r, g, b, a))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")


def main(icon, folder, name):
    data = open(icon, "rb").read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1:
        sys.exit(f"{icon}: not an icon file")
    for i in range(count):
        width, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        entry = data[offset:offset + length]
        image = entry if entry.startswith(PNG_SIGNATURE) else png_from_bitmap(entry)
        size = width or 256
        target = os.path.join(folder, f"{size}x{size}", "apps")
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, name + ".png"), "wb") as out:
            out.write(image)


if __name__ == "__main__":
    main(*sys.argv[1:4])
