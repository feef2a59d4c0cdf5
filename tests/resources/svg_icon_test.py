#!/usr/bin/env python3
"""The scalable icon is the same drawing as the window's .ico: rasterised by
rsvg-convert at 256 px it matches the .ico's 256 px image except for edge
smoothing. Colours are compared premultiplied, so fully clear pixels agree
whatever colour they carry.

usage: svg_icon_test.py ICON.svg ICON-256.png
"""
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def read_rgba(path):
    """Pixels of an 8-bit RGBA, non-interlaced PNG, as a list of rows of bytes."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), f"{path}: not 8-bit RGBA without interlace"
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, corner = prev[i], (prev[i - 4] if i >= 4 else 0)
            line[i] = (line[i] + (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def premultiplied(rows):
    out = []
    for row in rows:
        for i in range(0, len(row), 4):
            a = row[i + 3]
            out.append((row[i] * a // 255, row[i + 1] * a // 255, row[i + 2] * a // 255, a))
    return out


def main(svg, reference):
    with tempfile.TemporaryDirectory() as work:
        drawn = Path(work) / "svg.png"
        subprocess.run(["rsvg-convert", "-w", "256", "-h", "256", "-o", str(drawn), svg], check=True, timeout=60)
        w1, h1, svg_rows = read_rgba(drawn)
    w2, h2, ico_rows = read_rgba(reference)
    if (w1, h1) != (256, 256) or (w2, h2) != (256, 256):
        sys.exit(f"FAIL: sizes {w1}x{h1} and {w2}x{h2}, both should be 256x256")
    a, b = premultiplied(svg_rows), premultiplied(ico_rows)
    diffs = [max(abs(x - y) for x, y in zip(p, q)) for p, q in zip(a, b)]
    mean = sum(diffs) / len(diffs)
    off = sum(1 for d in diffs if d > 48) / len(diffs)
    print(f"mean difference {mean:.2f}, pixels off by more than 48: {off:.2%}")
    # Edge smoothing differs along the outlines only: a few per cent of the pixels at most.
    if mean > 3 or off > 0.02:
        sys.exit("FAIL: the SVG does not look like the .ico")
    # A picture that drew nothing, or only the background, must not pass.
    white = sum(1 for p in b if p[0] > 240 and p[1] > 240 and p[3] == 255) / len(b)
    if white < 0.05:
        sys.exit("FAIL: the reference has no white arrow; wrong image?")
    print("PASS")


if __name__ == "__main__":
    main(*sys.argv[1:3])
